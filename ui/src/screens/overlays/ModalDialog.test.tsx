import { fireEvent, render, screen } from "@testing-library/react";
import type { ReactElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { SCENARIOS } from "../../catalog/scenarios";
import { ConfirmClientDeletion } from "./ConfirmClientDeletion";
import { ConfirmVideoDeletion } from "./ConfirmVideoDeletion";
import { PlaybackOverlay } from "./PlaybackOverlay";

const patient = { id: "p-1", name: "Ana", notes: "", createdAt: "", updatedAt: "" };

/** `wraps`: the buttons to Tab round; the playback's last stop is its video, which jsdom cannot focus. */
type DialogRow = [name: string, make: (onCancel: () => void) => ReactElement, heading: string, firstFocus: string, wraps: string[] | null];
const dialogs: DialogRow[] = [
  ["the client deletion", (onCancel) => <ConfirmClientDeletion patient={patient} onConfirm={vi.fn()} onCancel={onCancel} />, "Delete Ana?", "Cancel", ["Yes, delete client", "Cancel"]],
  ["the video deletion", (onCancel) => <ConfirmVideoDeletion scenario={SCENARIOS[0]!} onConfirm={vi.fn()} onCancel={onCancel} />, "Delete Ice Cream Order?", "Cancel", ["Yes, delete video", "Cancel"]],
  ["the playback", (onClose) => <PlaybackOverlay video={{ title: "Ice Cream Order", videoSrc: "blob:v" }} onClose={onClose} />, "Ice Cream Order", "Close", null],
];

/** The dialog opened from a button, as the workspace opens it, so that focus has somewhere to return. */
function openFrom(make: DialogRow[1]) {
  const onCancel = vi.fn();
  const view = render(
    <>
      <button type="button">Opener</button>
      <div id="dialog-slot" />
    </>,
  );
  const opener = screen.getByText("Opener");
  opener.focus();
  view.rerender(
    <>
      <button type="button">Opener</button>
      {make(onCancel)}
    </>,
  );
  return { view, opener, onCancel };
}

describe.each(dialogs)("%s dialog", (_name, make, heading, firstFocus, wraps) => {
  it("is a modal dialog named by its heading, with focus on its way out", () => {
    openFrom(make);
    const dialog = screen.getByRole("dialog", { name: heading });
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(document.activeElement?.textContent).toBe(firstFocus);
  });

  it("closes on Escape as its own way out does", () => {
    const { onCancel } = openFrom(make);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("keeps Tab inside and gives focus back to its opener when it goes", () => {
    const { view, opener } = openFrom(make);
    if (wraps) {
      const controls = [...screen.getByRole("dialog").querySelectorAll<HTMLElement>("button")];
      expect(controls.map((control) => control.textContent)).toEqual(wraps);
      const [first, last] = [controls[0]!, controls[controls.length - 1]!];
      last.focus();
      fireEvent.keyDown(last, { key: "Tab" });
      expect(document.activeElement).toBe(first);
      fireEvent.keyDown(first, { key: "Tab", shiftKey: true });
      expect(document.activeElement).toBe(last);
    }

    view.rerender(<button type="button">Opener</button>);
    expect(document.activeElement).toBe(opener);
  });
});
