import { vi } from "vitest";

/**
 * A media element whose clock, ready state and events the test drives by hand; it also counts
 * the listeners still attached, so a test can see that a wait cleaned up after itself.
 */
export class FakeVideo extends EventTarget {
  duration = Number.NaN;
  readyState = 0;
  videoWidth = 0;
  videoHeight = 0;
  preload = "";
  muted = false;
  playsInline = false;
  crossOrigin: string | null = null;
  src = "";
  readonly seeks: number[] = [];
  readonly load = vi.fn();
  readonly removeAttribute = vi.fn();
  private position = 0;
  private readonly listeners = new Set<string>();
  private readonly listenerIds = new WeakMap<object, number>();
  private nextListenerId = 0;

  get currentTime(): number {
    return this.position;
  }

  set currentTime(value: number) {
    this.position = value;
    this.seeks.push(value);
  }

  /** Listeners added and not yet removed explicitly; "once" listeners that fired still count. */
  get attachedListeners(): number {
    return this.listeners.size;
  }

  override addEventListener(...args: Parameters<EventTarget["addEventListener"]>): void {
    this.listeners.add(this.listenerKey(args[0], args[1]));
    super.addEventListener(...args);
  }

  override removeEventListener(...args: Parameters<EventTarget["removeEventListener"]>): void {
    this.listeners.delete(this.listenerKey(args[0], args[1]));
    super.removeEventListener(...args);
  }

  private listenerKey(type: string, listener: EventListenerOrEventListenerObject | null): string {
    if (!listener) return type;
    if (!this.listenerIds.has(listener)) this.listenerIds.set(listener, this.nextListenerId++);
    return `${type}#${this.listenerIds.get(listener)}`;
  }

  fire(type: string): void {
    this.dispatchEvent(new Event(type));
  }

  asElement(): HTMLVideoElement {
    return this as unknown as HTMLVideoElement;
  }
}
