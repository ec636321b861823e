// Runs axe-core inside the app's page and reports what it finds, so that a test can hold each
// screen to no serious or critical violation.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

// The serious and critical violations on the page as it is now, each as "rule on N elements: the first targets".
export async function seriousViolations(session) {
  const result = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     if (!window.axe) { ${axeSource} }
     window.axe.run(document, { resultTypes: ["violations"] }).then(
       (report) => done(report.violations
         .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
         .map((violation) => violation.id + " on " + violation.nodes.length + " elements: "
           + violation.nodes.slice(0, 3).map((node) => node.target.join(" ")).join(", "))),
       (error) => done("axe failed: " + error));`,
  );
  if (typeof result === "string") throw new Error(result);
  return result;
}
