// What the end-to-end tests do with the app's page: wait for a condition, find elements by XPath,
// click them like a pointer and type into them.
import { setTimeout as sleep } from "node:timers/promises";

// The W3C WebDriver key under which an element reference travels.
export const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

const DEFAULT_TIMEOUT_MS = 10000;
const POLL_MS = 100;

export const byText = (text) => `normalize-space()=${JSON.stringify(text)}`;
export const button = (label, scope = "") => `${scope}//button[${byText(label)}]`;
export const clientCard = (name) => `//article[contains(@class, "client-list-card")][.//strong[${byText(name)}]]`;
export const scenarioCard = (title) => `//article[contains(@class, "scenario-card")][.//h3[${byText(title)}]]`;
// The open modal dialog: the app shows at most one at a time.
export const DIALOG = "//div[@role='dialog']";

export class AppPage {
  constructor(session) {
    this.session = session;
  }

  // Polls `probe` until it returns something truthy, and returns that; fails naming `what`, with
  // the last value seen and the page's text.
  async waitFor(probe, what, timeoutMs = DEFAULT_TIMEOUT_MS) {
    const deadline = Date.now() + timeoutMs;
    let last;
    for (;;) {
      last = await probe();
      if (last) return last;
      if (Date.now() > deadline) {
        throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}; last saw ${JSON.stringify(last)}; the page reads:\n${await this.text()}`);
      }
      await sleep(POLL_MS);
    }
  }

  findAll(xpath) {
    return this.session.findAllByXPath(xpath);
  }

  // The element id of the first match of `xpath`, once there is one.
  async find(xpath, timeoutMs = DEFAULT_TIMEOUT_MS) {
    const found = await this.waitFor(() => this.findAll(xpath).then((list) => list[0]), xpath, timeoutMs);
    return found[ELEMENT_KEY];
  }

  async waitUntilGone(xpath, timeoutMs = DEFAULT_TIMEOUT_MS) {
    await this.waitFor(async () => (await this.findAll(xpath)).length === 0, `${xpath} to go`, timeoutMs);
  }

  // A real pointer click: the page creates its audio contexts inside the click's user gesture.
  // Centred first, so that no sticky bar covers it; a smooth scroll still under way can put another
  // element under the pointer, so an intercepted click is tried again shortly.
  async click(xpath, timeoutMs = DEFAULT_TIMEOUT_MS) {
    for (let attempt = 1; ; attempt += 1) {
      const id = await this.find(xpath, timeoutMs);
      try {
        await this.session.execute("arguments[0].scrollIntoView({ block: 'center' });", { [ELEMENT_KEY]: id });
        await this.session.command("POST", `/element/${id}/click`, {});
        return;
      } catch (error) {
        if (attempt >= 20 && /intercepted/.test(error.message)) throw new Error(`${error.message}by ${await this.elementOver(id)}`);
        if (attempt >= 20 || !/intercepted|stale/.test(error.message)) throw error;
        await sleep(150);
      }
    }
  }

  // What the pointer would hit at the centre of element `id`, as the start of its markup.
  elementOver(id) {
    return this.session
      .execute(
        `const box = arguments[0].getBoundingClientRect();
         const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
         return top ? top.outerHTML.slice(0, 300) : "nothing";`,
        { [ELEMENT_KEY]: id },
      )
      .catch(() => "an element the page could not name");
  }

  // Replaces the field's value with `text`, typed key by key.
  async type(xpath, text) {
    const id = await this.find(xpath);
    await this.session.command("POST", `/element/${id}/clear`, {});
    await this.session.command("POST", `/element/${id}/value`, { text });
  }

  // The page's visible text, or nothing when the page cannot be asked.
  text() {
    return this.session.execute("return document.body.innerText;").catch(() => "");
  }
}
