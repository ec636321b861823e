import type { BackupChoice, BackupSummary, RestoreSummary, TransferJob } from "../../bridge/transfers";

export const JOB_EYEBROWS: Record<TransferJob, string> = { export: "Export", backup: "Backup", restore: "Restore" };

const count = (n: number, one: string, many: string): string => `${n} ${n === 1 ? one : many}`;

/** "1.4 GB", "820 MB", "12 kB": decimal units, as file managers show sizes. */
export function formatBytes(bytes: number): string {
  const units = ["bytes", "kB", "MB", "GB", "TB"];
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  return unit === 0 ? `${value} bytes` : `${value.toFixed(value < 10 ? 1 : 0)} ${units[unit]}`;
}

export function runningHeading(job: TransferJob, subject: string): string {
  if (job === "export") return `Exporting ${subject}'s practice…`;
  return job === "backup" ? "Backing up every client…" : "Restoring the backup…";
}

export function progressLine(done: number, total: number): string {
  if (total === 0) return "Starting…";
  return `${Math.floor((done / total) * 100)}% · ${formatBytes(done)} of ${formatBytes(total)}`;
}

export const exportedMessage = (clientName: string, folder: string): string =>
  `${clientName}'s practice was exported to ${folder}.`;

export const backedUpMessage = (summary: BackupSummary): string =>
  `Backed up ${count(summary.clientCount, "client", "clients")} and ${count(summary.fileCount, "media file", "media files")} to ${summary.path}.`;

export const restoredMessage = (summary: RestoreSummary): string =>
  `The backup was restored. The workspace now holds ${count(summary.clientCount, "client", "clients")}.`;

export function restoreQuestion(choice: BackupChoice, clientsHere: number): string {
  const made = new Date(choice.createdAt);
  const when = Number.isNaN(made.getTime()) ? "" : ` from ${made.toLocaleDateString()}`;
  return (
    `The backup${when} holds ${count(choice.clientCount, "client", "clients")}; this computer has ` +
    `${count(clientsHere, "client", "clients")}. Replace puts the backup's clients and videos in place of this ` +
    `computer's. Merge keeps both, and where a client is in both, keeps the newer details and practice.`
  );
}
