import { describe, expect, it, vi } from "vitest";
import { failWith, installFakeShell } from "../testing/fake-shell";
import { runShellJob } from "./shell-jobs";

describe("runShellJob", () => {
  it("hears the job's events even when they come before the command's answer", async () => {
    const shell = installFakeShell({
      compose_combined_video: () => {
        shell.reportJobProgress(4, 1, 2);
        shell.finishJob({ job: 4, ok: true, value: "made" });
        return { job: 4 };
      },
    });
    const progress = vi.fn();
    await expect(runShellJob("compose_combined_video", {}, progress)).resolves.toBe("made");
    expect(progress).toHaveBeenCalledExactlyOnceWith({ done: 1, total: 2 });
  });

  it.each<[string, () => void]>([
    ["the command refuses", () => installFakeShell({ compose_combined_video: failWith("Could not load the bundled scenario video.") })],
    [
      "the job fails",
      () => {
        const shell = installFakeShell({ compose_combined_video: () => ({ job: 5 }) });
        queueMicrotask(() => setTimeout(() => shell.finishJob({ job: 5, ok: false, error: "Could not load the bundled scenario video." })));
      },
    ],
  ])("rejects with the shell's text when %s, and stops listening", async (_label, arrange) => {
    arrange();
    const listening = vi.spyOn(window, "removeEventListener");
    await expect(runShellJob("compose_combined_video", {}, () => undefined)).rejects.toBe(
      "Could not load the bundled scenario video.",
    );
    expect(listening.mock.calls.map(([type]) => type).sort()).toEqual(["parlivo:job-finished", "parlivo:job-progress"]);
    listening.mockRestore();
  });

  it("resolves null when the command's dialog was cancelled, and stops listening", async () => {
    installFakeShell({ back_up_workspace: () => null });
    const listening = vi.spyOn(window, "removeEventListener");
    await expect(runShellJob("back_up_workspace", {}, () => undefined)).resolves.toBeNull();
    expect(listening.mock.calls.map(([type]) => type).sort()).toEqual(["parlivo:job-finished", "parlivo:job-progress"]);
    listening.mockRestore();
  });
});
