// The broadcast graphics' page. It keeps one state socket to the server it
// was loaded from: the first message is everything on air, shown at once
// without animating in; later ones are numbered updates, animated, and any
// that is not newer than what is painted is left alone. After each update is
// painted the page acknowledges it. A lost server is tried again by itself,
// quickly at first, then every few seconds; a new run id (the announcer was
// restarted) or a reconnection shows the state afresh. Every text is set with
// textContent: a name holding markup is shown as the text it is.
"use strict";

(function () {
  const GRAPHICS = ["skier", "score", "board", "order", "event"];
  const FIRST_RETRY_MS = 100;
  const LONGEST_RETRY_MS = 4000;
  const PAGE_TURN_MS = 7000;
  const SMALLEST_FIT = 0.5;

  const page = location.pathname.replace(/^\//, "");
  const stage = document.getElementById("stage");
  let themeLink = document.getElementById("theme");
  let wantedTheme = themeLink.getAttribute("href");
  let run = null;
  let painted = 0;
  let retryMs = FIRST_RETRY_MS;
  let ackPending = false;
  let socket = null;
  const boardPages = { board: null, order: null };

  if (page !== "program" && GRAPHICS.includes(page)) {
    document.body.classList.add("single");
    document.getElementById(page).classList.add("chosen");
  }

  // Shrinks a line's font until it fits its box, down to half its size; the
  // ellipsis of the style sheet cuts what still does not fit.
  function fit(element) {
    element.style.fontSize = "";
    const natural = parseFloat(getComputedStyle(element).fontSize);
    let size = natural;
    while (element.scrollWidth > element.clientWidth && size > natural * SMALLEST_FIT) {
      size = Math.max(natural * SMALLEST_FIT, size * 0.9);
      element.style.fontSize = size + "px";
    }
  }

  function setText(element, text) {
    element.textContent = typeof text === "string" ? text : "";
    if (element.classList.contains("fit")) fit(element);
  }

  function rowsPerPage() {
    const value = parseInt(getComputedStyle(document.documentElement).getPropertyValue("--board-rows"), 10);
    return value > 0 ? value : 12;
  }

  function showRows(list, rows, first) {
    list.replaceChildren();
    for (const row of rows.slice(first, first + rowsPerPage())) {
      const item = document.createElement("li");
      item.textContent = typeof row === "string" ? row : "";
      list.appendChild(item);
    }
  }

  // A list longer than its box turns its pages; a short one stands still.
  function showList(name, box, fields) {
    setText(box.querySelector(".heading"), fields.heading);
    const list = box.querySelector(".rows");
    const rows = Array.isArray(fields.rows) ? fields.rows : [];
    if (boardPages[name]) clearInterval(boardPages[name]);
    boardPages[name] = null;
    showRows(list, rows, 0);
    const perPage = rowsPerPage();
    if (rows.length <= perPage) return;
    let first = 0;
    boardPages[name] = setInterval(() => {
      list.classList.add("turning");
      setTimeout(() => {
        first = first + perPage >= rows.length ? 0 : first + perPage;
        showRows(list, rows, first);
        list.classList.remove("turning");
      }, 260);
    }, PAGE_TURN_MS);
  }

  function showGraphic(name, graphic) {
    const box = document.getElementById(name);
    if (!box || !graphic) return;
    const fields = graphic.fields || {};
    if (name === "board" || name === "order") {
      showList(name, box, fields);
    } else if (name === "event") {
      setText(box.querySelector(".event-id"), fields.eventId);
      setText(box.querySelector(".lake"), fields.lake);
    } else {
      setText(box.querySelector(".label"), fields.label);
      setText(box.querySelector(".text"), fields.text);
    }
    box.classList.toggle("on", graphic.visible === true);
  }

  function useTheme(theme) {
    if (typeof theme !== "string" || !/^[A-Za-z0-9_-]{1,64}$/.test(theme)) return;
    const href = "/themes/" + theme + "/theme.css";
    wantedTheme = href;
    if (themeLink.getAttribute("href") === href) return;
    // The new sheet takes the old one's place once it is there, so nothing
    // shows unstyled; of two quick changes the later one wins.
    const next = document.createElement("link");
    next.rel = "stylesheet";
    next.href = href;
    next.addEventListener("load", () => {
      if (wantedTheme !== href) {
        next.remove();
        return;
      }
      themeLink.remove();
      next.id = "theme";
      themeLink = next;
      refit();
    });
    next.addEventListener("error", () => next.remove());
    document.head.appendChild(next);
  }

  function refit() {
    for (const element of stage.querySelectorAll(".fit")) fit(element);
  }

  // Acknowledges the newest painted update once the frame that shows it is drawn.
  function acknowledge() {
    if (ackPending) return;
    ackPending = true;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        ackPending = false;
        document.body.dataset.painted = String(painted);
        if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify({ ack: painted }));
      }),
    );
  }

  // Everything on air, at once: no graphic animates in again.
  function showState(message) {
    document.body.classList.add("settled");
    useTheme(message.theme);
    const graphics = message.graphics || {};
    for (const name of GRAPHICS) showGraphic(name, graphics[name]);
    void stage.offsetWidth;
    run = message.run;
    painted = message.seq;
    requestAnimationFrame(() => document.body.classList.remove("settled"));
    acknowledge();
  }

  function take(message) {
    if (message.type === "state") {
      showState(message);
      return;
    }
    // An update of another run, or one not newer than what is painted.
    if (message.run !== run || !(message.seq > painted)) return;
    if (message.type === "theme") useTheme(message.theme);
    if (message.type === "update") showGraphic(message.graphic, message);
    painted = message.seq;
    acknowledge();
  }

  function connect() {
    socket = new WebSocket("ws://" + location.host + "/state?page=" + encodeURIComponent(page || "program"));
    socket.addEventListener("message", (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch (error) {
        return;
      }
      if (message && typeof message === "object") {
        retryMs = FIRST_RETRY_MS;
        take(message);
      }
    });
    socket.addEventListener("close", () => {
      socket = null;
      setTimeout(connect, retryMs);
      retryMs = Math.min(LONGEST_RETRY_MS, retryMs * 2);
    });
  }

  document.fonts.ready.then(refit);
  connect();
})();
