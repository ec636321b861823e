/** Shown in the sidebar and in the workspace top bar. */
export const APP_VERSION = "0.1.5";
