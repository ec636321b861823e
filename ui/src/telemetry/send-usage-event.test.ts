import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sendUsageEvent, type UsageEvent } from "./send-usage-event";

const KEY = "test-anon-key";
const EVENT: UsageEvent = { deviceUuid: "0b6a4c1e-8f5e-4a3b-9c2d-1e2f3a4b5c6d", enabled: true, eventType: "video_opened", videoNumber: 12 };

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubEnv("VITE_TELEMETRY_BASE_URL", "https://example.supabase.co/");
  vi.stubEnv("VITE_TELEMETRY_ANON_KEY", KEY);
  fetchMock = vi.fn(() => new Promise<Response>(() => {}));
  vi.stubGlobal("fetch", fetchMock);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("sendUsageEvent", () => {
  it("posts exactly the three anonymous fields with the service headers", () => {
    sendUsageEvent({ ...EVENT, eventType: "video_saved", videoNumber: 100 });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe("https://example.supabase.co/rest/v1/desktop_telemetry");
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({
      "Content-Type": "application/json",
      apikey: KEY,
      Authorization: `Bearer ${KEY}`,
      Prefer: "return=minimal",
    });
    expect(init.body).toBe('{"device_uuid":"0b6a4c1e-8f5e-4a3b-9c2d-1e2f3a4b5c6d","event_type":"video_saved","video_number":100}');
  });

  it.each<[string, () => void]>([
    ["sharing is switched off", () => sendUsageEvent({ ...EVENT, enabled: false })],
    ["there is no device identifier", () => sendUsageEvent({ ...EVENT, deviceUuid: null })],
    ["the device identifier is empty", () => sendUsageEvent({ ...EVENT, deviceUuid: "" })],
    ["the video number is 0", () => sendUsageEvent({ ...EVENT, videoNumber: 0 })],
    ["the video number is negative", () => sendUsageEvent({ ...EVENT, videoNumber: -3 })],
    ["the video number is not a number", () => sendUsageEvent({ ...EVENT, videoNumber: Number.NaN })],
    ["the video number is text", () => sendUsageEvent({ ...EVENT, videoNumber: "12" as unknown as number })],
    ["the video number is infinite", () => sendUsageEvent({ ...EVENT, videoNumber: Infinity })],
    [
      "the build has no service address",
      () => {
        vi.stubEnv("VITE_TELEMETRY_BASE_URL", "");
        sendUsageEvent(EVENT);
      },
    ],
    [
      "the build has no key",
      () => {
        vi.stubEnv("VITE_TELEMETRY_ANON_KEY", "");
        sendUsageEvent(EVENT);
      },
    ],
    [
      "the web view is offline",
      () => {
        vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
        sendUsageEvent(EVENT);
      },
    ],
  ])("sends nothing when %s", (_label, act) => {
    act();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("cancels an unanswered request after 2500 ms, silently", async () => {
    sendUsageEvent(EVENT);
    const { signal } = fetchMock.mock.calls[0]![1] as RequestInit;
    await vi.advanceTimersByTimeAsync(2499);
    expect(signal!.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(signal!.aborted).toBe(true);
  });

  it.each<[string, () => Promise<Response>]>([
    ["answers with an error status", () => Promise.resolve(new Response("denied", { status: 401 }))],
    ["fails on the network", () => Promise.reject(new TypeError("Load failed"))],
  ])("swallows a request that %s and clears its timer", async (_label, answer) => {
    fetchMock.mockImplementation(answer);
    expect(() => sendUsageEvent(EVENT)).not.toThrow();
    await vi.advanceTimersByTimeAsync(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("gives each of several events its own request", () => {
    sendUsageEvent(EVENT);
    sendUsageEvent(EVENT);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(vi.getTimerCount()).toBe(2);
  });
});
