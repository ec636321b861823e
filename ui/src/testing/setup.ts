import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
  window.localStorage.clear();
  delete window.__PARLIVO_SHELL__;
});

// jsdom plays no media, and its load() only reports that it is not implemented; a test that
// needs to see the calls spies on it.
HTMLMediaElement.prototype.load = () => undefined;
