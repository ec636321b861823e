import {
  invokeCommand,
  JOB_FINISHED_EVENT,
  JOB_PROGRESS_EVENT,
  type CommandName,
  type JobFinishedDetail,
  type JobProgressDetail,
} from "./shell";

export interface JobProgress {
  done: number;
  total: number;
}

/**
 * Runs a command that starts a background job in the shell: the command answers the job's number
 * at once, and the job's events tell its progress and its end. Resolves with the job's value;
 * rejects with the command's error text, or with the text the job failed with. A command that
 * asks the clinician first answers null instead when its dialog was cancelled: that resolves null.
 */
export function runShellJob(
  command: CommandName,
  args: Record<string, unknown>,
  onProgress: (progress: JobProgress) => void,
): Promise<unknown> {
  return new Promise((resolve, reject) => {
    let job: number | null = null;
    // Events that arrive before the command's answer are kept until it says whose they are.
    const early: Event[] = [];
    const stop = () => {
      window.removeEventListener(JOB_PROGRESS_EVENT, hear);
      window.removeEventListener(JOB_FINISHED_EVENT, hear);
    };
    const take = (event: Event) => {
      const detail = (event as CustomEvent<JobProgressDetail | JobFinishedDetail>).detail;
      if (detail?.job !== job) return;
      if (event.type === JOB_PROGRESS_EVENT) {
        const { done, total } = detail as JobProgressDetail;
        onProgress({ done, total });
        return;
      }
      stop();
      const finished = detail as JobFinishedDetail;
      if (finished.ok) resolve(finished.value);
      else reject(finished.error);
    };
    function hear(event: Event) {
      if (job === null) early.push(event);
      else take(event);
    }
    window.addEventListener(JOB_PROGRESS_EVENT, hear);
    window.addEventListener(JOB_FINISHED_EVENT, hear);
    invokeCommand(command, args).then(
      (answer) => {
        if (answer === null) {
          stop();
          resolve(null);
          return;
        }
        job = (answer as { job: number }).job;
        early.splice(0).forEach(take);
      },
      (error: unknown) => {
        stop();
        reject(error);
      },
    );
  });
}
