import { expect, onTestFinished } from "vitest";
import type { CommandName, PatientMediaTarget } from "../bridge/shell";

export type CommandHandler = (args: Record<string, unknown> | undefined) => unknown;

export interface RecordedCall {
  name: string;
  args: Record<string, unknown> | undefined;
}

export type UploadHandler = (request: PatientMediaTarget, body: Blob) => unknown;

export interface RecordedUpload {
  request: PatientMediaTarget;
  body: Blob;
}

export interface FakeShell {
  readonly calls: RecordedCall[];
  /** Media uploads, in order; only recorded when the test gave the shell `uploadMedia`. */
  readonly uploads: RecordedUpload[];
  argsOf(name: CommandName): Array<Record<string, unknown> | undefined>;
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
  options: { convertFileSrc?: (path: string) => string; uploadMedia?: UploadHandler } = {},
): FakeShell {
  const calls: RecordedCall[] = [];
  const uploads: RecordedUpload[] = [];
  const { uploadMedia } = options;
  const unexpected: string[] = [];
  window.__PARLIVO_SHELL__ = {
    invoke(name: string, args?: Record<string, unknown>) {
      calls.push({ name, args });
      const handler = handlers[name as CommandName];
      if (!handler) {
        unexpected.push(name);
        return Promise.reject(new Error(`The fake shell was not told about "${name}".`));
      }
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    ...(options.convertFileSrc ? { convertFileSrc: options.convertFileSrc } : {}),
    ...(uploadMedia
      ? {
          uploadMedia(request: PatientMediaTarget, body: Blob) {
            uploads.push({ request, body });
            try {
              return Promise.resolve(uploadMedia(request, body));
            } catch (error) {
              return Promise.reject(error);
            }
          },
        }
      : {}),
  };
  onTestFinished(() => {
    delete window.__PARLIVO_SHELL__;
    expect(unexpected, "commands sent that the test did not expect").toEqual([]);
  });
  return {
    calls,
    uploads,
    argsOf: (name) => calls.filter((call) => call.name === name).map((call) => call.args),
  };
}
