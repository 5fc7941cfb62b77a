// oesqx.js: electronic seals for web pages through the local oesqx bridge.
//
//   <script src="http://127.0.0.1:17480/oesqx.js"></script>
//   const seal = await Oesqx.connect();          // {port: N} for another port
//   const list = await seal.GetSealList();        // every method of the plug-in
//   await seal.set("SealCode", "A-1");            // true or false
//   const code = await seal.get("SealCode");
//   await seal.close();
//
// Each connect() makes a new script object with its own properties, as a
// new plug-in element would. Methods resolve to the plug-in's result (a
// number, or a text that is empty on failure); a call the plug-in answers
// with a script error, and a bridge that cannot be reached or refuses the
// page, reject the promise.
(function () {
  "use strict";

  const DEFAULT_PORT = 17480;

  // The port this script was served from is the bridge's port.
  const scriptPort = (function () {
    try {
      return Number(new URL(document.currentScript.src).port) || DEFAULT_PORT;
    } catch (e) {
      return DEFAULT_PORT;
    }
  })();

  // Lone surrogates become U+FFFD, as a browser converts texts for a plug-in.
  function wellFormed(value) {
    return typeof value === "string" && typeof value.toWellFormed === "function" ? value.toWellFormed() : value;
  }

  function bridgeUrl(port, path) {
    return "http://127.0.0.1:" + port + path;
  }

  async function post(port, path, body) {
    let response;
    try {
      response = await fetch(bridgeUrl(port, path), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(body),
        cache: "no-store",
        credentials: "omit",
      });
    } catch (e) {
      throw new Error("oesqx: no bridge answered on port " + port +
                      ", or it refused this page (is the site in AllowedOrigins?)");
    }
    let reply = null;
    try {
      reply = await response.json();
    } catch (e) {
      reply = null;
    }
    if (!response.ok || reply === null || typeof reply !== "object") {
      throw new Error("oesqx: " + (reply && reply.error ? reply.error : "bridge answered " + response.status));
    }
    if (reply.error !== undefined) throw new Error("oesqx: " + reply.error);
    return reply;
  }

  // Objects still open when the page goes away are released at once (the
  // bridge would release them after a while anyway).
  const open = new Map();
  addEventListener("pagehide", function (event) {
    if (event.persisted) return;
    for (const [id, port] of open) {
      const body = new Blob([JSON.stringify({ object: id })], { type: "text/plain" });
      navigator.sendBeacon(bridgeUrl(port, "/close"), body);
    }
    open.clear();
  });

  async function connect(options) {
    const port = options && options.port !== undefined ? Number(options.port) : scriptPort;
    const reply = await post(port, "/connect", {});
    const id = reply.object;
    open.set(id, port);
    const object = {};
    for (const name of reply.methods) {
      object[name] = async function () {
        const args = Array.prototype.map.call(arguments, wellFormed);
        return (await post(port, "/call", { object: id, method: name, args: args })).result;
      };
    }
    object.get = async function (name) {
      return (await post(port, "/get", { object: id, name: String(name) })).value;
    };
    object.set = async function (name, value) {
      return (await post(port, "/set", { object: id, name: String(name), value: wellFormed(value) })).result;
    };
    object.close = async function () {
      open.delete(id);
      await post(port, "/close", { object: id });
    };
    return Object.freeze(object);
  }

  window.Oesqx = Object.freeze({ connect: connect });
})();
