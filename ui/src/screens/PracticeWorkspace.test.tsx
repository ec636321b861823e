import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DesktopAppState, DesktopPatient, DesktopPatientProgress } from "../shared/app-state";
import { ClientWorkspaceApp } from "../app/ClientWorkspaceApp";
import { sendUsageEvent } from "../telemetry/send-usage-event";
import { deferred } from "../testing/deferred";
import { JOB_FINISHED_EVENT } from "../bridge/shell";
import { failWith, type FakeShell } from "../testing/fake-shell";
import { progressRecord } from "../testing/records";
import { installWorkspaceShell, type CommandHandlers } from "../testing/workspace-shell";
import type { LevelDetailProps, RecordingWorkflow, RecordingWorkflowInputs } from "./level-detail/level-detail-props";

// The level detail and its recording workflow are tested on their own; here they are seams.
const workflow = vi.hoisted(() => ({
  reset: (() => undefined) as () => void,
  latestInputs: null as RecordingWorkflowInputs | null,
}));

vi.mock("./level-detail/use-recording-workflow", async () => {
  const { idleRecordingWorkflow } = await import("../testing/records");
  return {
    useRecordingWorkflow: (inputs: RecordingWorkflowInputs): RecordingWorkflow => {
      workflow.latestInputs = inputs;
      return idleRecordingWorkflow(() => () => undefined, { resetRecordingWorkflow: () => workflow.reset() });
    },
  };
});

vi.mock("./level-detail/LevelDetail", () => ({
  LevelDetail: (props: LevelDetailProps) => (
    <section
      ref={props.sectionRef}
      data-testid="level-detail"
      className={props.active ? "card detail-screen detail-screen-active" : "card detail-screen"}
    >
      <h2>Detail of video {props.scenario.id}</h2>
      <button type="button" onClick={props.onBackToVideoSelection}>
        Back to video selection
      </button>
      <button type="button" onClick={props.onBackToClientManagement}>
        Back to client management
      </button>
    </section>
  ),
}));

vi.mock("../telemetry/send-usage-event", () => ({ sendUsageEvent: vi.fn() }));
vi.mock("../media/poster-frame", () => ({ capturePosterFrame: vi.fn(() => new Promise(() => undefined)) }));

const T0 = "2026-03-01T09:00:00.000Z";
const mediaUrl = (path: string) => `http://media.test${path}`;

const patient = (id: string, name: string, notes = ""): DesktopPatient => ({
  id,
  name,
  notes,
  createdAt: T0,
  updatedAt: T0,
});

function record(patientId: string, levelId: number, fields: Partial<DesktopPatientProgress> = {}): DesktopPatientProgress {
  return progressRecord(patientId, levelId, { completed: true, lastPracticedAt: T0, ...fields });
}

const ana = patient("p-ana", "Ana", "likes trains");
const ben = patient("p-ben", "Ben");

/** Ana has a combined video for level 3 and level 7 marked done without one; Ben has nothing. */
const STORED: DesktopAppState = {
  patients: [ana, ben],
  progress: [
    record("p-ana", 3, { compositePath: "/data/patients/p-ana/level-3.webm", compositePosterPath: "/data/patients/p-ana/level-3.png" }),
    record("p-ana", 7),
  ],
  activePatientId: null,
  settings: { shareAnonymousUsageData: true },
};

async function startApp(stored: DesktopAppState = STORED, extra: CommandHandlers = {}) {
  const { shell, saved } = installWorkspaceShell(
    stored,
    { delete_patient_media_files: () => null, ...extra },
    { convertFileSrc: mediaUrl },
  );
  const view = render(<ClientWorkspaceApp />);
  await screen.findByText("Clinician Edition");
  return { shell, saved, lastSaved: () => saved.at(-1), root: () => view.container.firstElementChild as HTMLElement };
}

const click = (name: string | RegExp, scope: HTMLElement = document.body) =>
  fireEvent.click(within(scope).getByRole("button", { name }));
const nameField = () => screen.getByPlaceholderText<HTMLInputElement>("Client name");
const notesField = () => screen.getByPlaceholderText<HTMLTextAreaElement>("Notes");
const type = (field: HTMLElement, text: string) => fireEvent.change(field, { target: { value: text } });
const clientCard = (name: string) => screen.getByText(name, { selector: "strong" }).closest("article") as HTMLElement;
const scenarioCard = (title: string) => screen.getAllByRole("heading", { level: 3, name: title })[0]!.closest("article") as HTMLElement;
const libraryLine = () => screen.getByText(/^Showing \d+ of \d+/).textContent;
const dialog = () => screen.queryByRole("dialog");

async function openClient(name: string) {
  click("Open client", clientCard(name));
  return screen.findByRole("heading", { level: 2, name });
}

/** Animation frames run only when the test says so. */
let frames: FrameRequestCallback[] = [];
function runFrame() {
  const due = frames;
  frames = [];
  due.forEach((callback) => callback(0));
}
const scrollIntoView = vi.fn();

beforeEach(() => {
  frames = [];
  vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
  scrollIntoView.mockReset();
  Element.prototype.scrollIntoView = scrollIntoView;
  workflow.reset = vi.fn();
  vi.mocked(sendUsageEvent).mockReset();
});

describe("client management", () => {
  it("creates trimmed clients newest first, refuses blank names and ignores Enter", async () => {
    const { saved, root } = await startApp({ ...STORED, patients: [], progress: [] });
    expect(root().className).toBe("desktop-shell");
    expect(screen.getByRole("heading", { name: "No clients yet" })).toBeTruthy();
    expect(screen.getByText("Create the first client to start practicing.")).toBeTruthy();

    type(nameField(), "   ");
    type(notesField(), "some notes");
    click("Create client");
    expect(saved).toEqual([]);
    expect([nameField().value, notesField().value]).toEqual(["   ", "some notes"]);

    type(nameField(), "  Ana  ");
    fireEvent.keyDown(nameField(), { key: "Enter", code: "Enter" });
    expect(saved).toEqual([]);

    click("Create client");
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]!.patients).toMatchObject([{ name: "Ana", notes: "some notes" }]);
    expect([nameField().value, notesField().value]).toEqual(["", ""]);
    expect(screen.getByText("Create client", { selector: "p" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Open a client workspace" })).toBeTruthy();

    type(nameField(), "Ben");
    click("Create client");
    await waitFor(() => expect(saved).toHaveLength(2));
    const cards = screen.getAllByRole("article");
    expect(cards.map((card) => card.querySelector("strong")?.textContent)).toEqual(["Ben", "Ana"]);
    // Ben has no notes, so his card holds only the progress line.
    expect([...cards[0]!.querySelectorAll("p.muted")].map((line) => line.textContent)).toEqual(["0 completed"]);
    expect(within(cards[1]!).getByText("some notes")).toBeTruthy();
  });

  it("edits in place, cancels without saving, and lets a second Edit replace the first", async () => {
    const { saved, lastSaved } = await startApp();
    click("Edit", clientCard("Ana"));
    expect(screen.getByText("Edit client", { selector: "p" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Update client details" })).toBeTruthy();
    expect([nameField().value, notesField().value]).toEqual(["Ana", "likes trains"]);

    type(nameField(), "Typed over");
    click("Edit", clientCard("Ben"));
    expect(nameField().value).toBe("Ben");
    click("Cancel");
    expect(saved).toEqual([]);
    expect([nameField().value, screen.queryByRole("button", { name: "Cancel" })]).toEqual(["", null]);

    click("Edit", clientCard("Ana"));
    type(nameField(), " Anna ");
    click("Save changes");
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(lastSaved()!.patients.map((p) => [p.id, p.name])).toEqual([["p-ana", "Anna"], ["p-ben", "Ben"]]);
    expect(screen.getByRole("button", { name: "Create client" })).toBeTruthy();
  });

  it("keeps the form across a workspace, and shows stored details after opening the edited client", async () => {
    await startApp();
    click("Edit", clientCard("Ana"));
    type(nameField(), "Unsaved typing");

    await openClient("Ben");
    click("Main Menu");
    expect(nameField().value).toBe("Unsaved typing");
    expect(screen.getByRole("button", { name: "Save changes" })).toBeTruthy();

    await openClient("Ana");
    click("Main Menu");
    expect([nameField().value, notesField().value]).toEqual(["Ana", "likes trains"]);
    expect(screen.getByRole("button", { name: "Save changes" })).toBeTruthy();
  });

  it("saves the usage-data toggle at once", async () => {
    const { lastSaved } = await startApp();
    const toggle = screen.getByRole("checkbox", { name: /Share anonymous usage data/ });
    expect((toggle as HTMLInputElement).checked).toBe(true);
    fireEvent.click(toggle);
    await waitFor(() => expect(lastSaved()?.settings).toEqual({ shareAnonymousUsageData: false }));
    expect((toggle as HTMLInputElement).checked).toBe(false);
  });
});

describe("client deletion dialog", () => {
  it("cancels without a change, and confirming empties the form only for the edited client", async () => {
    const { saved, lastSaved, shell } = await startApp();
    click("Edit", clientCard("Ana"));

    click("Delete", clientCard("Ben"));
    expect(within(dialog()!).getByRole("heading").textContent).toBe("Delete Ben?");
    expect(dialog()!.getAttribute("aria-modal")).toBe("true");
    click("Cancel", dialog()!);
    expect([dialog(), saved.length]).toEqual([null, 0]);

    click("Delete", clientCard("Ben"));
    click("Yes, delete client");
    expect(dialog()).toBeNull();
    await waitFor(() => expect(lastSaved()?.patients.map((p) => p.name)).toEqual(["Ana"]));
    expect(nameField().value).toBe("Ana");
    // Ben had no media, so no file deletion was asked for.
    expect(shell.argsOf("delete_patient_media_files")).toEqual([]);

    click("Delete", clientCard("Ana"));
    click("Yes, delete client");
    await waitFor(() => expect(lastSaved()?.patients).toEqual([]));
    expect(lastSaved()!.progress).toEqual([]);
    expect(shell.argsOf("delete_patient_media_files")).toHaveLength(1);
    expect([nameField().value, notesField().value]).toEqual(["", ""]);
    expect(screen.getByRole("button", { name: "Create client" })).toBeTruthy();
  });
});

describe("client workspace", () => {
  it("shows the client's counts, marks the first scenario selected, and switches modes both ways", async () => {
    const { root } = await startApp();
    await openClient("Ana");
    expect(root().className).toBe("desktop-shell workspace-mode");
    expect(screen.getByText("Version 0.1.5", { selector: ".workspace-topbar .app-version" })).toBeTruthy();

    const todoCard = screen.getByRole("button", { name: /To Do/ });
    const doneCard = screen.getByRole("button", { name: /^Done/ });
    expect(todoCard.className).toBe("status-card todo-status active");
    expect(todoCard.querySelector("strong")?.textContent).toBe("98");
    expect(doneCard.querySelector("strong")?.textContent).toBe("2");
    expect(libraryLine()).toBe("Showing 98 of 98 not-done videos");
    expect(scenarioCard("Ice Cream Order").className).toBe("scenario-card selected-card");
    expect(scenarioCard("Ice Cream Order").querySelector("img")?.getAttribute("src")).toBe(mediaUrl("/res/thumbs/level1.png"));
    expect(screen.queryByRole("heading", { level: 3, name: "Thank You Moment" })).toBeNull();
    expect(screen.getByRole("button", { name: "Create New Video" }).className).toBe("");
    expect(screen.getByRole("button", { name: "Watch Recorded Videos" }).className).toBe("secondary-button");

    click("Watch Recorded Videos");
    expect(doneCard.className).toBe("status-card done-status active");
    expect(screen.getByRole("heading", { name: "Done videos" })).toBeTruthy();
    expect(libraryLine()).toBe("Showing 2 of 2 completed videos");
    fireEvent.click(todoCard);
    expect(screen.getByRole("heading", { name: "To Do videos" })).toBeTruthy();
    fireEvent.click(doneCard);
    expect(screen.getByRole("button", { name: "Watch Recorded Videos" }).className).toBe("");

    const saved = scenarioCard("Thank You Moment");
    expect(within(saved).getByRole("img").getAttribute("src")).toBe(mediaUrl("/data/patients/p-ana/level-3.png"));
    expect(within(saved).getByRole("img").getAttribute("alt")).toBe("Thank You Moment combined video preview");
    expect(saved.querySelector(".scenario-thumb")!.className).toBe("scenario-thumb scenario-thumb-button");
    expect([...saved.querySelectorAll(".scenario-card-actions button")].map((b) => [b.className, b.textContent])).toEqual([
      ["scenario-card-button", "Edit"],
      ["scenario-delete-link", "Delete"],
    ]);

    // Done without a combined video: the thumbnail stays, and clicking it opens nothing.
    const markedOnly = scenarioCard("Playground Talk");
    const thumbnail = markedOnly.querySelector("button.scenario-thumb")!;
    expect(thumbnail.className).toBe("scenario-thumb");
    fireEvent.click(thumbnail);
    expect(root().className).toBe("desktop-shell workspace-mode");
  });

  it("counts filtered and searched cards against unfiltered totals, and sorts equal titles in catalog order", async () => {
    await startApp();
    await openClient("Ben");
    const field = (label: string) => screen.getByLabelText<HTMLSelectElement | HTMLInputElement>(label);

    expect([...field("Difficulty").querySelectorAll("option")].map((o) => o.textContent)).toEqual([
      "All difficulties",
      "Difficulty 1",
      "Difficulty 2",
      "Difficulty 3",
    ]);
    fireEvent.change(field("Speaker"), { target: { value: "Teen Peer" } });
    expect(libraryLine()).toBe("Showing 3 of 100 not-done videos");
    fireEvent.change(field("Speaker"), { target: { value: "All" } });

    type(field("Search"), "  NAME EXCHANGE ");
    expect(libraryLine()).toBe("Showing 1 of 100 not-done videos");
    expect(screen.getByRole("heading", { level: 3 }).textContent).toBe("What's Your Name");

    type(field("Search"), "are you");
    fireEvent.change(field("Sort"), { target: { value: "title" } });
    const titles = screen.getAllByRole("heading", { level: 3 }).map((h) => h.closest("article")!);
    const okay = titles.filter((card) => card.querySelector("h3")!.textContent === "Are You Okay");
    expect(okay.map((card) => card.querySelector("img")!.getAttribute("src"))).toEqual([
      mediaUrl("/res/thumbs/level47.png"),
      mediaUrl("/res/thumbs/level83.png"),
    ]);
  });

  it("keeps mode, filters, sort and search after Main Menu and another client", async () => {
    const { root, lastSaved } = await startApp();
    await openClient("Ana");
    click("Watch Recorded Videos");
    fireEvent.change(screen.getByLabelText("Setting"), { target: { value: "Restaurant" } });
    fireEvent.change(screen.getByLabelText("Sort"), { target: { value: "title" } });
    type(screen.getByLabelText("Search"), "thank");
    expect(libraryLine()).toBe("Showing 1 of 2 completed videos");

    click("Main Menu");
    expect(root().className).toBe("desktop-shell");
    await waitFor(() => expect(lastSaved()?.activePatientId).toBeNull());
    await openClient("Ben");
    expect(screen.getByRole("heading", { name: "Done videos" })).toBeTruthy();
    expect((screen.getByLabelText("Setting") as HTMLSelectElement).value).toBe("Restaurant");
    expect((screen.getByLabelText("Sort") as HTMLSelectElement).value).toBe("title");
    expect((screen.getByLabelText("Search") as HTMLInputElement).value).toBe("thank");
    expect(libraryLine()).toBe("Showing 0 of 0 completed videos");
  });
});

describe("navigation between library and detail", () => {
  it("opens a scenario with an event and a scroll at the next frame, resetting the take only for another scenario", async () => {
    const { root, lastSaved } = await startApp();
    await openClient("Ben");
    const detail = screen.getByTestId("level-detail");

    click("Open", scenarioCard("Tell Your Name"));
    expect(root().className).toBe("desktop-shell detail-mode workspace-mode");
    expect(root().querySelector("main")!.className).toBe("content content-detail-mode");
    expect(detail.className).toContain("detail-screen-active");
    expect(screen.getByText("Detail of video 5")).toBeTruthy();
    expect(workflow.reset).toHaveBeenCalledTimes(1);
    expect(sendUsageEvent).toHaveBeenCalledWith({ deviceUuid: "device-1", enabled: true, eventType: "video_opened", videoNumber: 5 });
    expect(scrollIntoView).not.toHaveBeenCalled();
    runFrame();
    expect(scrollIntoView.mock.contexts).toEqual([detail]);
    expect(scrollIntoView).toHaveBeenCalledWith({ behavior: "smooth", block: "start" });

    click("Back to video selection");
    expect(root().className).toBe("desktop-shell workspace-mode");
    runFrame();
    expect(scrollIntoView).toHaveBeenCalledTimes(1);
    runFrame();
    expect(scrollIntoView.mock.contexts[1]).toBe(screen.getByText(/^Showing/).closest("section"));

    // The same scenario again keeps the take; another one discards it.
    fireEvent.click(scenarioCard("Tell Your Name").querySelector(".scenario-thumb-button")!);
    expect(workflow.reset).toHaveBeenCalledTimes(1);
    expect(sendUsageEvent).toHaveBeenCalledTimes(2);
    click("Back to video selection");
    click("Open", scenarioCard("Play Soccer"));
    expect(workflow.reset).toHaveBeenCalledTimes(2);

    click("Back to client management");
    expect(workflow.reset).toHaveBeenCalledTimes(3);
    expect(root().className).toBe("desktop-shell");
    await waitFor(() => expect(lastSaved()?.activePatientId).toBeNull());
    runFrame();
    runFrame();
    expect(scrollIntoView.mock.contexts.at(-1)).toBe(document.querySelector(".client-manager-card"));

    await openClient("Ben");
    expect(document.querySelector(".selected-card")).toBeNull();
    expect(screen.getByText("Detail of video 1")).toBeTruthy();
  });

  it("shows the media warning first in every mode", async () => {
    await startApp(STORED, { load_asset_paths: failWith("Could not locate bundled scenarios") });
    const firstCard = () => document.querySelector("main")!.firstElementChild!;
    const warning = "The desktop app could not resolve its bundled videos and thumbnails on this machine.";
    expect(firstCard().textContent).toBe(`Bundled Media Warning${warning}`);
    await openClient("Ben");
    expect(firstCard().textContent).toBe(`Bundled Media Warning${warning}`);
    expect(scenarioCard("Ice Cream Order").querySelector("img")!.getAttribute("src")).toBe("level1.png");
    click("Open", scenarioCard("Ice Cream Order"));
    expect(firstCard().textContent).toBe(`Bundled Media Warning${warning}`);
  });
});

describe("after the shell restarted the interface", () => {
  afterEach(() => window.history.replaceState(null, "", "/"));

  it("says so first, until Dismiss, and saves nothing", async () => {
    window.history.replaceState(null, "", "/index.html?restarted");
    const { saved } = await startApp();
    const notice = screen.getByRole("status");
    expect(document.querySelector("main")!.firstElementChild).toBe(notice);
    expect(notice.textContent).toContain(
      "The interface stopped and was restarted. Everything saved is intact; a recording that was in progress was lost.",
    );
    click("Dismiss", notice);
    expect(screen.queryByRole("status")).toBeNull();
    expect(saved).toEqual([]);
  });

  it("is not mentioned on an ordinary start", async () => {
    await startApp();
    expect(screen.queryByText("Interface restarted")).toBeNull();
  });
});

describe("saved video deletion and playback", () => {
  it("plays a saved video until Close or Escape; a click beside the card does not close it", async () => {
    await startApp();
    await openClient("Ana");
    click("Watch Recorded Videos");
    fireEvent.click(scenarioCard("Thank You Moment").querySelector(".scenario-thumb-button")!);

    const overlay = dialog()!;
    expect(overlay.className).toBe("confirm-overlay");
    expect(within(overlay).getByText("Combined practice video")).toBeTruthy();
    expect(within(overlay).getByRole("heading").textContent).toBe("Thank You Moment");
    const video = overlay.querySelector("video")!;
    expect([video.className, video.getAttribute("src"), video.controls, video.autoplay]).toEqual([
      "preview-video",
      mediaUrl("/data/patients/p-ana/level-3.webm"),
      true,
      true,
    ]);
    fireEvent.click(overlay);
    fireEvent.keyDown(overlay, { key: "Enter" });
    expect(dialog()).toBe(overlay);
    click("Close", overlay);
    expect(dialog()).toBeNull();

    fireEvent.click(scenarioCard("Thank You Moment").querySelector(".scenario-thumb-button")!);
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(dialog()).toBeNull();
  });

  it("deletes a saved video after confirmation, and keeps the dialog open when the deletion fails", async () => {
    const deletion = deferred<null>();
    const { lastSaved, shell } = await startApp(STORED, { delete_patient_media_files: () => deletion.promise });
    await openClient("Ana");
    click("Watch Recorded Videos");

    click("Delete", scenarioCard("Thank You Moment"));
    expect(within(dialog()!).getByRole("heading").textContent).toBe("Delete Thank You Moment?");
    click("Yes, delete video");
    await act(async () => deletion.reject("Could not delete patient media: busy"));
    expect(dialog()).not.toBeNull();
    click("Cancel", dialog()!);
    expect(dialog()).toBeNull();

    click("Delete", scenarioCard("Thank You Moment"));
    shell.calls.length = 0;
    const retry = deferred<null>();
    deletion.promise = retry.promise;
    click("Yes, delete video");
    // Level 3 is not the selected scenario, so the take is left alone.
    await act(async () => retry.resolve(null));
    await waitFor(() => expect(dialog()).toBeNull());
    expect(lastSaved()!.progress).toEqual([record("p-ana", 7)]);
    expect(workflow.reset).not.toHaveBeenCalled();
    expect(libraryLine()).toBe("Showing 1 of 1 completed videos");
  });

  it("discards the take and leaves detail mode when the selected scenario's video is deleted", async () => {
    const { root } = await startApp();
    await openClient("Ana");
    click("Watch Recorded Videos");
    click("Edit", scenarioCard("Playground Talk"));
    click("Back to video selection");
    vi.mocked(workflow.reset).mockClear();

    click("Delete", scenarioCard("Playground Talk"));
    click("Yes, delete video");
    await waitFor(() => expect(dialog()).toBeNull());
    expect(workflow.reset).toHaveBeenCalledTimes(1);
    expect(root().className).toBe("desktop-shell workspace-mode");
  });
});

describe("save celebration", () => {
  it("shows every layer for 3900 ms after a save", async () => {
    await startApp();
    await openClient("Ana");
    vi.useFakeTimers();
    try {
      act(() => workflow.latestInputs!.onCelebrate());
      const layer = document.querySelector(".save-celebration")!;
      expect([layer.getAttribute("aria-live"), layer.getAttribute("role")]).toEqual(["polite", null]);
      expect([...layer.children].map((child) => child.className)).toEqual([
        "celebration-backdrop",
        "celebration-core-glow",
        ..."abcdefgh".split("").map((letter) => `celebration-ray celebration-ray-${letter}`),
        ..."abcdefghijkl".split("").map((letter) => `celebration-particle celebration-particle-${letter}`),
        "celebration-copy",
      ]);
      expect(layer.lastElementChild!.textContent).toBe("You did it.Your brave moment is saved.");

      act(() => vi.advanceTimersByTime(3899));
      expect(document.querySelector(".save-celebration")).not.toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(document.querySelector(".save-celebration")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("export, backup and restore", () => {
  // A transfer command answers once the desktop's dialog has: null, or the job it started, whose
  // events follow as every job's.
  const progress = (shell: FakeShell, job: number, done: number, total: number) =>
    act(() => shell.reportJobProgress(job, done, total));
  const jobEndingWith = (job: number, value: unknown) => () => {
    window.dispatchEvent(new CustomEvent(JOB_FINISHED_EVENT, { detail: { job, ok: true, value } }));
    return { job };
  };
  const notice = () => document.querySelector(".transfer-notice");

  it("backs up through the shell's dialog, shows the progress and says where the backup went", async () => {
    const answer = deferred<unknown>();
    const { shell } = await startApp(STORED, { back_up_workspace: () => answer.promise });
    click("Back up…");
    expect(shell.argsOf("back_up_workspace")).toEqual([{}]);
    // The desktop's dialog is open: the page shows nothing of its own until the job reports.
    expect(dialog()).toBeNull();
    await act(async () => answer.resolve({ job: 7 }));

    progress(shell, 7, 0, 2_000_000);
    expect(within(dialog()!).getByRole("heading").textContent).toBe("Backing up every client…");
    expect(within(dialog()!).getByText("0% · 0 bytes of 2.0 MB")).toBeTruthy();
    progress(shell, 8, 2_000_000, 2_000_000); // another job's report changes nothing
    expect(within(dialog()!).getByText("0% · 0 bytes of 2.0 MB")).toBeTruthy();
    progress(shell, 7, 1_250_000, 2_000_000);
    expect(within(dialog()!).getByText("62% · 1.3 MB of 2.0 MB")).toBeTruthy();
    expect(dialog()!.querySelector("progress")!.getAttribute("value")).toBe("1250000");

    const value = { path: "/media/usb/backup.tar", clientCount: 2, fileCount: 3, bytes: 2_000_000 };
    await act(async () => shell.finishJob({ job: 7, ok: true, value }));
    expect(dialog()).toBeNull();
    expect(screen.getByRole("status").textContent).toContain("Backed up 2 clients and 3 media files to /media/usb/backup.tar.");
    click("Dismiss", notice() as HTMLElement);
    expect(notice()).toBeNull();
  });

  it("says nothing for a cancelled dialog or a cancelled job, and shows a failure as the shell gave it", async () => {
    const answers: unknown[] = [null, { job: 2 }, { job: 3 }];
    const { shell } = await startApp(STORED, {
      back_up_workspace: () => answers.shift(),
      cancel_transfer: () => null,
    });
    click("Back up…");
    await waitFor(() => expect(shell.argsOf("back_up_workspace")).toHaveLength(1));
    expect([dialog(), notice()]).toEqual([null, null]);

    click("Back up…");
    await waitFor(() => expect(shell.argsOf("back_up_workspace")).toHaveLength(2));
    progress(shell, 2, 10, 100);
    click("Cancel", dialog()!);
    expect(shell.argsOf("cancel_transfer")).toEqual([undefined]);
    await act(async () => shell.finishJob({ job: 2, ok: false, cancelled: true, error: "Cancelled." }));
    expect([dialog(), notice()]).toEqual([null, null]);

    click("Back up…");
    await waitFor(() => expect(shell.argsOf("back_up_workspace")).toHaveLength(3));
    const error = "Could not write the backup: that place cannot be written to (Read-only file system)";
    await act(async () => shell.finishJob({ job: 3, ok: false, error }));
    expect((await screen.findByRole("alert")).textContent).toBe(`Backup failed${error}Dismiss`);
  });

  it("asks whether to replace or merge, then shows what the native side now holds and saves nothing", async () => {
    const restored: DesktopAppState = { ...STORED, patients: [patient("p-cy", "Cy"), ana, ben], activePatientId: "p-cy" };
    let loads = 0;
    const choice = { backup: "b1", createdAt: "2026-02-01T10:00:00Z", clientCount: 2, fileCount: 4, bytes: 9 };
    const { shell, saved } = await startApp(STORED, {
      load_app_state: () => (loads++ === 0 ? STORED : restored),
      choose_backup: jobEndingWith(1, choice),
      restore_backup: jobEndingWith(2, { clientCount: 3, filesRestored: 4 }),
    });
    click("Restore…");
    const question = await screen.findByRole("dialog", { name: "Replace or merge?" });
    expect(within(question).getByText(/^The backup from .* holds 2 clients; this computer has 2 clients\. Replace puts/)).toBeTruthy();
    click("Cancel", question);
    expect([dialog(), shell.argsOf("restore_backup")]).toEqual([null, []]);

    click("Restore…");
    click("Merge", await screen.findByRole("dialog", { name: "Replace or merge?" }));
    expect((await screen.findByRole("status")).textContent).toContain("The backup was restored. The workspace now holds 3 clients.");
    expect(shell.argsOf("restore_backup")).toEqual([{ backup: "b1", mode: "merge" }]);
    expect(screen.getAllByRole("article").map((card) => card.querySelector("strong")?.textContent)).toEqual(["Cy", "Ana", "Ben"]);
    expect(saved).toEqual([]);
    // The next change builds on the restored state.
    fireEvent.click(screen.getByRole("checkbox", { name: /Share anonymous usage data/ }));
    await waitFor(() => expect(saved).toHaveLength(1));
    expect(saved[0]!.patients.map((p) => p.id)).toEqual(["p-cy", "p-ana", "p-ben"]);
    expect(saved[0]!.activePatientId).toBeNull();
  });

  it("restores into an empty workspace without asking", async () => {
    const { shell } = await startApp({ ...STORED, patients: [], progress: [] }, {
      choose_backup: jobEndingWith(1, { backup: "b1", createdAt: "", clientCount: 2, fileCount: 4, bytes: 9 }),
      restore_backup: jobEndingWith(2, { clientCount: 2, filesRestored: 4 }),
    });
    click("Restore…");
    await screen.findByRole("status");
    expect(shell.argsOf("restore_backup")).toEqual([{ backup: "b1", mode: "replace" }]);
  });

  it("exports the open client with the catalog its report needs", async () => {
    const { shell } = await startApp(STORED, { export_client: jobEndingWith(1, "/exports/Ana - 2026-03-01") });
    await openClient("Ana");
    click("Export…");
    expect((await screen.findByRole("status")).textContent).toContain("Ana's practice was exported to /exports/Ana - 2026-03-01.");
    const [request] = shell.argsOf("export_client") as Array<{ patientId: string; scenarios: unknown[] }>;
    expect(request!.patientId).toBe("p-ana");
    expect(request!.scenarios).toHaveLength(100);
    expect(request!.scenarios[0]).toEqual({ id: 1, title: "Ice Cream Order", prompt: "What flavor can I get for you today?", difficulty: 1 });
  });
});
