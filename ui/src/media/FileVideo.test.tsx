import { render } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { FileVideo } from "./FileVideo";

it("lets the element of the old file go when a player is handed a new file, and plays the new one on a new element", () => {
  const load = vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
  const view = render(<FileVideo src="http://127.0.0.1:1/level1.mp4" controls />);
  const first = view.container.querySelector("video")!;
  view.rerender(<FileVideo src="http://127.0.0.1:1/level2.mp4" controls />);
  const second = view.container.querySelector("video")!;
  expect(second).not.toBe(first);
  expect([first.getAttribute("src"), load.mock.contexts.includes(first)]).toEqual([null, true]);
  expect(second.getAttribute("src")).toBe("http://127.0.0.1:1/level2.mp4");
});
