/**
 * The application's only network traffic: an anonymous event with the device identifier and a
 * video number. Fire and forget; nothing here may ever disturb the clinician's work.
 */

export type UsageEventType = "video_opened" | "video_saved";

export interface UsageEvent {
  deviceUuid: string | null;
  enabled: boolean;
  eventType: UsageEventType;
  videoNumber: number;
}

const TELEMETRY_PATH = "/rest/v1/desktop_telemetry";
const REQUEST_TIMEOUT_MS = 2500;

/** Both values come from the build; a default build has neither and sends nothing. */
function telemetryEndpoint(): { url: string; anonKey: string } | null {
  const baseUrl = import.meta.env.VITE_TELEMETRY_BASE_URL ?? "";
  const anonKey = import.meta.env.VITE_TELEMETRY_ANON_KEY ?? "";
  if (!baseUrl || !anonKey) return null;
  return { url: `${baseUrl.endsWith("/") ? baseUrl.slice(0, -1) : baseUrl}${TELEMETRY_PATH}`, anonKey };
}

function isOffline(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

function isValidVideoNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= 1;
}

export function sendUsageEvent(event: UsageEvent): void {
  const endpoint = telemetryEndpoint();
  if (!event.enabled || !event.deviceUuid || !endpoint || isOffline() || !isValidVideoNumber(event.videoNumber)) {
    return;
  }

  const controller = typeof AbortController === "function" ? new AbortController() : null;
  const timer = controller ? setTimeout(() => controller.abort(), REQUEST_TIMEOUT_MS) : undefined;
  const request: RequestInit = {
    method: "POST",
    headers: {
      "Content-Type": "application/json",
      apikey: endpoint.anonKey,
      Authorization: `Bearer ${endpoint.anonKey}`,
      Prefer: "return=minimal",
    },
    body: JSON.stringify({
      device_uuid: event.deviceUuid,
      event_type: event.eventType,
      video_number: event.videoNumber,
    }),
    ...(controller ? { signal: controller.signal } : {}),
  };
  const ignore = () => undefined;
  try {
    fetch(endpoint.url, request)
      .then(ignore, ignore)
      .finally(() => clearTimeout(timer));
  } catch {
    clearTimeout(timer);
  }
}
