import { expect, onTestFinished } from "vitest";
import type { CommandName } from "../bridge/shell";

export type CommandHandler = (args: Record<string, unknown> | undefined) => unknown;

export interface RecordedCall {
  name: string;
  args: Record<string, unknown> | undefined;
}

export interface FakeShell {
  readonly calls: RecordedCall[];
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
  options: { convertFileSrc?: (path: string) => string } = {},
): FakeShell {
  const calls: RecordedCall[] = [];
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
  };
  onTestFinished(() => {
    delete window.__PARLIVO_SHELL__;
    expect(unexpected, "commands sent that the test did not expect").toEqual([]);
  });
  return {
    calls,
    argsOf: (name) => calls.filter((call) => call.name === name).map((call) => call.args),
  };
}
