// Test-only extension worker: asks the app's native-messaging host for "init"
// and a "register" (the request comes from test.json, written by the test),
// and posts every reply, or the port's error, to the test's report address.
// The key in manifest.json fixes the extension id to
// niifbjcfpioecpphnhibegiibikhhgnl.

async function report(config, body) {
  await fetch(config.reportUrl, { method: "POST", body: JSON.stringify(body) });
}

async function run() {
  const config = await (await fetch(chrome.runtime.getURL("test.json"))).json();
  const port = chrome.runtime.connectNative("com.vaxonring.app_browser");
  port.onDisconnect.addListener(() => {
    const error = chrome.runtime.lastError ? chrome.runtime.lastError.message : "";
    report(config, { disconnected: error });
  });
  port.onMessage.addListener((message) => {
    report(config, { reply: message });
    if (message.clientId === "init-1")
      port.postMessage({ action: "register", clientID: "reg-1", request: config.request });
  });
  port.postMessage({ action: "init", clientID: "init-1" });
}

run().catch((e) => console.error("test extension failed", e));
