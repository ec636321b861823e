import { expect, onTestFinished } from "vitest";
import {
  JOB_FINISHED_EVENT,
  JOB_PROGRESS_EVENT,
  type CommandName,
  type JobFinishedDetail,
  type PatientMediaTarget,
} from "../bridge/shell";

export type CommandHandler = (args: Record<string, unknown> | undefined) => unknown;

export interface RecordedCall {
  name: string;
  args: Record<string, unknown> | undefined;
}

export type UploadHandler = (request: PatientMediaTarget, body: Blob) => unknown;
export type WorkingUploadHandler = (body: Blob) => unknown;

export interface FakeShellOptions {
  convertFileSrc?: (path: string) => string;
  uploadMedia?: UploadHandler;
  uploadWorkingMedia?: WorkingUploadHandler;
}

export interface RecordedUpload {
  request: PatientMediaTarget;
  body: Blob;
}

export interface FakeShell {
  readonly calls: RecordedCall[];
  /** Media uploads, in order; only recorded when the test gave the shell `uploadMedia`. */
  readonly uploads: RecordedUpload[];
  /** Bodies put into the working folder, in order; only with `uploadWorkingMedia`. */
  readonly workingUploads: Blob[];
  argsOf(name: CommandName): Array<Record<string, unknown> | undefined>;
  /** Tells the page of a background job's progress, or of its end, as the shell does. */
  reportJobProgress(job: number, done: number, total: number): void;
  finishJob(detail: JobFinishedDetail): void;
}

/** Settles like the shell's bridge: a handler's throw becomes a rejection. */
function settle(answer: () => unknown): Promise<unknown> {
  try {
    return Promise.resolve(answer());
  } catch (error) {
    return Promise.reject(error);
  }
}

/** A command that fails the way the shell reports failures: with the plain error text. */
export const failWith =
  (text: string): CommandHandler =>
  () =>
    Promise.reject(text);

/**
 * Installs a stand-in for the desktop shell for the current test. A command the test did not
 * declare fails the test when it ends, even if the code under test swallowed the rejection.
 */
export function installFakeShell(
  handlers: Partial<Record<CommandName, CommandHandler>>,
  options: FakeShellOptions = {},
): FakeShell {
  const calls: RecordedCall[] = [];
  const uploads: RecordedUpload[] = [];
  const workingUploads: Blob[] = [];
  const { uploadMedia, uploadWorkingMedia } = options;
  const unexpected: string[] = [];
  window.__PARLIVO_SHELL__ = {
    invoke(name: string, args?: Record<string, unknown>) {
      calls.push({ name, args });
      const handler = handlers[name as CommandName];
      if (!handler) {
        unexpected.push(name);
        return Promise.reject(new Error(`The fake shell was not told about "${name}".`));
      }
      return settle(() => handler(args));
    },
    ...(options.convertFileSrc ? { convertFileSrc: options.convertFileSrc } : {}),
    ...(uploadMedia
      ? {
          uploadMedia(request: PatientMediaTarget, body: Blob) {
            uploads.push({ request, body });
            return settle(() => uploadMedia(request, body));
          },
        }
      : {}),
    ...(uploadWorkingMedia
      ? {
          uploadWorkingMedia(body: Blob) {
            workingUploads.push(body);
            return settle(() => uploadWorkingMedia(body));
          },
        }
      : {}),
  };
  onTestFinished(() => {
    delete window.__PARLIVO_SHELL__;
    expect(unexpected, "commands sent that the test did not expect").toEqual([]);
  });
  const dispatch = (type: string, detail: unknown) => window.dispatchEvent(new CustomEvent(type, { detail }));
  return {
    calls,
    uploads,
    workingUploads,
    argsOf: (name) => calls.filter((call) => call.name === name).map((call) => call.args),
    reportJobProgress: (job, done, total) => dispatch(JOB_PROGRESS_EVENT, { job, done, total }),
    finishJob: (detail) => dispatch(JOB_FINISHED_EVENT, detail),
  };
}
