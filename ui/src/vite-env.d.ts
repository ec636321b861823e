/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Scheme and host of the usage-event service; empty in a default build, which then sends nothing. */
  readonly VITE_TELEMETRY_BASE_URL?: string;
  /** Public anonymous key of that service; supplied at build time, never committed. */
  readonly VITE_TELEMETRY_ANON_KEY?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
