import { act, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { capturePosterFrame } from "../../media/poster-frame";
import { deferred, type Deferred } from "../../testing/deferred";
import { CompositePreview } from "./CompositePreview";

vi.mock("../../media/poster-frame", () => ({ capturePosterFrame: vi.fn() }));

let captures: Array<Deferred<Blob>>;
beforeEach(() => {
  captures = [];
  vi.mocked(capturePosterFrame).mockImplementation(() => {
    const capture = deferred<Blob>();
    captures.push(capture);
    return capture.promise;
  });
  let next = 0;
  vi.spyOn(URL, "createObjectURL").mockImplementation(() => `blob:frame-${++next}`);
  vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => undefined);
});

const image = () => screen.queryByRole("img");
const frame = new Blob(["png"], { type: "image/png" });

describe("CompositePreview", () => {
  it("shows a stored poster without decoding the video", () => {
    render(<CompositePreview videoSrc="http://m/v.webm" posterSrc="http://m/p.png" title="Ice Cream Order" />);
    expect(image()!.getAttribute("src")).toBe("http://m/p.png");
    expect(image()!.getAttribute("alt")).toBe("Ice Cream Order combined video preview");
    expect(capturePosterFrame).not.toHaveBeenCalled();
  });

  it("shows the placeholder until a frame is taken, and keeps it when taking one fails", async () => {
    render(<CompositePreview videoSrc="http://m/v.webm" title="T" />);
    expect(screen.getByText("Combined video preview").className).toBe("scenario-placeholder");
    expect(capturePosterFrame).toHaveBeenCalledWith("http://m/v.webm");
    await act(async () => captures[0]!.reject(new Error("Could not load the combined video poster frame.")));
    expect(screen.getByText("Combined video preview")).toBeTruthy();
  });

  it("releases the frame's URL when the video changes or the preview goes away, and drops late frames", async () => {
    const view = render(<CompositePreview videoSrc="http://m/a.webm" title="T" />);
    await act(async () => captures[0]!.resolve(frame));
    expect(image()!.getAttribute("src")).toBe("blob:frame-1");

    view.rerender(<CompositePreview videoSrc="http://m/b.webm" title="T" />);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:frame-1");
    expect(image()).toBeNull();

    view.unmount();
    await act(async () => captures[1]!.resolve(frame));
    expect(URL.createObjectURL).toHaveBeenCalledTimes(1);
  });
});
