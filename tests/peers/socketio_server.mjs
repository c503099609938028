// A Socket.IO v4 server over TLS on 127.0.0.1, driven by the tests through
// one JSON command a line on standard input. It reports on standard output,
// one line each:
//   listening <port>        ready (again, after "restart")
//   connected               a client joined the default namespace
//   disconnected <reason>   a client left
//   pong                    a client answered a ping
//   done <cmd>              a command was carried out
//
// Usage: node socketio_server.mjs <cert.pem> <key.pem> [pingInterval ms] [pingTimeout ms]
// Commands:
//   {"cmd":"emit","event":"message","args":[...]}   to every connected client
//   {"cmd":"drop"}      close every client's transport without a goodbye
//   {"cmd":"kick"}      disconnect every client from the namespace (packet 41)
//   {"cmd":"mute"}      stop pinging the clients, leaving their links open;
//                       links made later get the default heartbeat
//   {"cmd":"refuse","on":true}   refuse (or accept again) namespace connections
//   {"cmd":"restart"}   close the server and listen again on the same port
import { readFileSync } from "node:fs";
import { createServer } from "node:https";
import { createInterface } from "node:readline";
import { Server } from "socket.io";

const [certFile, keyFile, pingInterval = "25000", pingTimeout = "20000"] = process.argv.slice(2);
const tls = { cert: readFileSync(certFile), key: readFileSync(keyFile) };
let refusing = false;
let port = 0;
let io = null;

function report(line) {
  process.stdout.write(line + "\n");
}

function listen() {
  const https = createServer(tls);
  io = new Server(https, {
    transports: ["websocket"],
    pingInterval: Number(pingInterval),
    pingTimeout: Number(pingTimeout),
  });
  io.use((socket, next) => (refusing ? next(new Error("Not authorized")) : next()));
  io.on("connection", (socket) => {
    socket.conn.on("packet", (packet) => {
      if (packet.type === "pong") report("pong");
    });
    socket.on("disconnect", (reason) => report("disconnected " + reason));
    report("connected");
  });
  https.listen(port, "127.0.0.1", () => {
    port = https.address().port;
    report("listening " + port);
  });
}

const commands = {
  emit: (command) => io.emit(command.event, ...command.args),
  drop: () => io.sockets.sockets.forEach((socket) => socket.conn.close()),
  kick: () => io.disconnectSockets(true),
  mute: () => {
    io.sockets.sockets.forEach((socket) => {
      clearTimeout(socket.conn.pingIntervalTimer);
      clearTimeout(socket.conn.pingTimeoutTimer);
    });
    // The client's reconnection is not the link under test: a late pong on
    // a busy machine must not end it.
    io.engine.opts.pingInterval = 25000;
    io.engine.opts.pingTimeout = 20000;
  },
  refuse: (command) => {
    refusing = command.on;
  },
  restart: async () => {
    await io.close();
    listen();
  },
};

createInterface({ input: process.stdin }).on("line", async (line) => {
  const command = JSON.parse(line);
  await commands[command.cmd](command);
  report("done " + command.cmd);
});
process.stdin.on("end", () => process.exit(0));

listen();
