// The baseline of bench/obs_bench: the same full update (connect, Hello,
// Identify, Identified, SetInputSettings, response, close) made by
// obs-websocket-js over the JSON protocol. Prints {"timesMs":[...]}, one time per round after
// a few rounds of warm-up.
// Usage: node obs_websocket_js_rounds.mjs URL ROUNDS (password in OBS_BENCH_PASSWORD)
import OBSWebSocket from 'obs-websocket-js/json';

const [url, roundsText] = process.argv.slice(2);
const rounds = Number.parseInt(roundsText, 10);
const password = process.env.OBS_BENCH_PASSWORD || undefined;
const request = {
  inputName: 'MessageBoard',
  inputSettings: { text: 'Open Women\n1 Jane Doe 3.00 @ 58 / 11.25', font: { face: 'Arial', size: 36 } },
  overlay: false,
};

async function oneUpdate() {
  const obs = new OBSWebSocket();
  const started = process.hrtime.bigint();
  await obs.connect(url, password, { rpcVersion: 1, eventSubscriptions: 0 });
  await obs.call('SetInputSettings', request);
  await obs.disconnect();
  return Number(process.hrtime.bigint() - started) / 1e6;
}

for (let i = 0; i < Math.min(20, rounds); i++) await oneUpdate();
const times = [];
for (let i = 0; i < rounds; i++) times.push(await oneUpdate());
console.log(JSON.stringify({ timesMs: times }));
