// A small W3C WebDriver client over fetch: only the commands these tests use.
export class WebDriverError extends Error {
  constructor(command, status, value) {
    super(`${command} failed (${status}): ${value?.error ?? ""} ${value?.message ?? JSON.stringify(value)}`);
    this.value = value;
  }
}

export class WebDriverSession {
  constructor(baseUrl, sessionId) {
    this.baseUrl = baseUrl;
    this.sessionId = sessionId;
  }

  static async create(baseUrl, capabilities) {
    const value = await request(baseUrl, "POST", "/session", { capabilities: { alwaysMatch: capabilities } });
    return new WebDriverSession(baseUrl, value.sessionId);
  }

  command(method, path, body) {
    return request(this.baseUrl, method, `/session/${this.sessionId}${path}`, body);
  }

  title() {
    return this.command("GET", "/title");
  }

  navigateTo(url) {
    return this.command("POST", "/url", { url });
  }

  async findElement(selector) {
    const found = await this.command("POST", "/element", { using: "css selector", value: selector });
    return Object.values(found)[0];
  }

  // Element ids of every match of `xpath`. The driver reports a stale element when one it matched
  // leaves the page mid-search; the search is then simply made again.
  async findAllByXPath(xpath) {
    for (let attempt = 1; ; attempt += 1) {
      try {
        return await this.command("POST", "/elements", { using: "xpath", value: xpath });
      } catch (error) {
        if (attempt >= 5 || !/stale element/.test(error.message)) throw error;
      }
    }
  }

  // Types into an element; modifier keys (e.g. Control, "\uE009") stay down until "\uE000".
  sendKeys(elementId, text) {
    return this.command("POST", `/element/${elementId}/value`, { text });
  }

  windowRect() {
    return this.command("GET", "/window/rect");
  }

  // Runs `body` as a function body in the page; `arguments` holds `args`.
  execute(body, ...args) {
    return this.command("POST", "/execute/sync", { script: body, args });
  }

  // Runs `body` in the page; it finishes by calling the last entry of `arguments`.
  executeAsync(body, ...args) {
    return this.command("POST", "/execute/async", { script: body, args });
  }

  setScriptTimeout(milliseconds) {
    return this.command("POST", "/timeouts", { script: milliseconds });
  }

  closeWindow() {
    return this.command("DELETE", "/window");
  }

  async delete() {
    await request(this.baseUrl, "DELETE", `/session/${this.sessionId}`).catch(() => {});
  }
}

// Longer than any script timeout a caller sets; a page that stops answering fails the command
// with a timeout rather than holding it for the HTTP client's five minutes.
const REQUEST_TIMEOUT_MS = 150_000;

async function request(baseUrl, method, path, body) {
  const response = await fetch(baseUrl + path, {
    method,
    signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const payload = await response.json().catch(() => ({}));
  if (!response.ok) throw new WebDriverError(`${method} ${path}`, response.status, payload.value);
  return payload.value;
}
