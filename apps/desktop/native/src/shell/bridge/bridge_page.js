// @ts-check
// The page's side of the command bridge, run at document start in the local page's top frame: the host
// calls `installBridge` with the window and this process's settings, inside a function of its own so that
// the page sees no name but the bridge's global.
//
// A call whose argument text fits in one piece goes whole: {key, cmd, args}. A longer one goes in pieces,
// a few at a time, the next sent as the host takes one, so the window serves other work in between. The
// first {key, cmd, part, text, length when known} names the command: the host refuses it there, before
// any argument is read, and keeps the call's place among the others from then on. The last {key, part,
// text, end} is answered with the call's answer; a refused piece's answer is the call's. {key, part,
// abort} drops a transfer whose text could not be made.
/* exported installBridge */
/**
 * @param {Window & { webkit?: { messageHandlers?: Record<string, { postMessage(message: object): Promise<unknown> }> } }} window
 * @param {{ global: string, handler: string, key: string, piece: number }} config the page global to define,
 *   the script message handler, this process's key, the UTF-16 units of one piece
 */
function installBridge(window, config) {
  "use strict";
  var GLOBAL = config.global;
  if (window.top !== window || window[GLOBAL]) return;
  var found = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[config.handler];
  if (!found) return;
  const mh = found;
  var KEY = config.key;
  var PIECE = config.piece;
  var TAKEN = '{"ok":true,"value":null}';
  // Pieces sent before the host's answer to the first of them: enough to keep it busy, few enough that
  // the window is never held for long.
  var AHEAD = 4;
  var transfers = 0;
  /** @type {{ channel: ((id: unknown, message: unknown) => void) | null, event: ((...args: unknown[]) => void) | null }} */
  var receivers = { channel: null, event: null };
  // The host answers every message through the reply's error, its text opened by MARK; anything else
  // (a value, WebKit's own error) is a failure of the bridge itself.
  var MARK = "\u001e";
  function post(message) {
    return mh.postMessage(message).then(function () {
      throw new Error("Réponse du programme illisible.");
    }, function (e) {
      var text = e && e.message;
      if (typeof text === "string" && text.charAt(0) === MARK) return text.slice(1);
      throw e;
    });
  }
  // Pieces of lists waiting to be parsed, one per task: WebKit hands the page several replies in one go,
  // and their parses back to back would hold it about as long as one parse of them all.
  var unread = [];
  function readNext() {
    unread.shift()();
    if (unread.length) setTimeout(readNext, 0);
  }
  function readLater(work) {
    if (unread.push(work) === 1) setTimeout(readNext, 0);
  }
  // A large answer is held by the host as {"answer": id, "pieces": n}: its pieces are asked for a few
  // at a time and joined. A piece comes as "+" and its text; "!" and a refusal end the call. When the
  // value is a list, the host cuts it between items and sends the reply without it ("reply"); when it is
  // a text ("text"), inside its string, each piece whole characters and escapes. Each piece is parsed on
  // its own, so no single parse of the whole text holds the page, and the call resolves with the reply
  // already read.
  function collect(reply) {
    if (reply.lastIndexOf('{"answer":', 0) !== 0) return reply;
    var held = JSON.parse(reply);
    var parts = new Array(held.pieces);
    var next = 0;
    var got = 0;
    return new Promise(function (resolve, reject) {
      var done = false;
      var list = [];
      var joined = 0;
      // Each list piece joins the list as soon as it and the ones before it are read, in the task that
      // read it: joining a hundred thousand items at the end would take a task of its own, as long as
      // several of the parses.
      var join = function () {
        while (joined < held.pieces && parts[joined] !== undefined) {
          var items = parts[joined];
          parts[joined++] = null;
          for (var i = 0; i < items.length; i++) list.push(items[i]);
        }
      };
      var whole = function () {
        if (!held.reply) return parts.join("");
        held.reply.value = held.text ? parts.join("") : list;
        return held.reply;
      };
      var kept = function () {
        if (++got < held.pieces) return ask();
        done = true;
        resolve(whole());
      };
      var take = function (at) {
        post({ key: KEY, answer: held.answer, at: at }).then(function (piece) {
          if (done) return;
          if (piece.charAt(0) !== "+") {
            done = true;
            return resolve(piece.slice(1));
          }
          if (!held.reply) {
            parts[at] = piece.slice(1);
            return kept();
          }
          readLater(function () {
            if (done) return;
            try {
              var inside = piece.slice(1);
              parts[at] = held.text ? JSON.parse('"' + inside + '"') : JSON.parse("[" + inside + "]");
              if (!held.text) join();
            } catch (e) {
              done = true;
              return reject(e);
            }
            kept();
          });
        }, reject);
      };
      var ask = function () {
        while (!done && next < held.pieces && next - got < AHEAD) take(next++);
      };
      ask();
    });
  }
  // Sends a call's argument text in pieces, reading it from `parts` (an iterator of promised parts of any
  // size) only as the host takes the pieces before, so that the text is never held whole here. The first
  // message names the command, with the text's length when known; it goes before this returns, so the
  // host sees the call's place among the others whatever the parts take to come. Resolves with the
  // host's reply: the first refusal, else the last piece's answer. A part that fails ends the transfer.
  function inPieces(cmd, parts, length) {
    var part = ++transfers;
    return new Promise(function (resolve, reject) {
      // The parts read and not yet sent, the first from `at`; `queued` counts their units left.
      var queue = [], at = 0, queued = 0, done = false, reading = false, ahead = 0, settled = false, ended = false;
      var stop = function () {
        if (!done && typeof parts.return === "function") Promise.resolve(parts.return()).catch(function () {});
      };
      var settle = function (reply) {
        if (!settled) { settled = true; stop(); resolve(reply); }
      };
      var fail = function (error) {
        if (settled) return;
        settled = true;
        post({ key: KEY, part: part, abort: true }).catch(function () {});
        reject(error);
      };
      var send = function (message, last) {
        message.key = KEY;
        message.part = part;
        if (last) {
          ended = true;
          message.end = true;
          return post(message).then(settle, fail);
        }
        ahead++;
        post(message).then(function (reply) {
          ahead--;
          if (reply === TAKEN) pump();
          else settle(reply);
        }, fail);
      };
      var read = function () {
        reading = true;
        Promise.resolve(parts.next()).then(function (next) {
          reading = false;
          if (next.done) done = true;
          else {
            var value = String(next.value);
            if (value.length) { queue.push(value); queued += value.length; }
          }
          pump();
        }, fail);
      };
      // Up to `units` of the first part from `at`, taken off the queue.
      var takeFrom = function (units) {
        var first = queue[0];
        var end = Math.min(at + units, first.length);
        var out = first.slice(at, end);
        queued -= end - at;
        at = end;
        if (at === first.length) { queue.shift(); at = 0; }
        return out;
      };
      var giveBack = function (text) {
        if (at) { queue[0] = queue[0].slice(at); at = 0; }
        queue.unshift(text);
        queued += text.length;
      };
      // The next piece: a slice of one part where it holds a whole piece, which shares that part's
      // characters; else the end of one part joined to the start of the next. Joining every part to the
      // rest of the one before would copy each part once more, and a 50 MB text is hundreds of them: all
      // garbage for the page's collector to go through while other calls wait. A piece never ends between
      // the two halves of a surrogate pair: each is converted to UTF-8 on its own.
      var nextPiece = function () {
        var piece = takeFrom(PIECE);
        while (piece.length < PIECE && queue.length) piece += takeFrom(PIECE - piece.length);
        var last = piece.charCodeAt(piece.length - 1);
        if (queued && piece.length > 1 && last >= 0xd800 && last <= 0xdbff) {
          giveBack(piece.slice(-1));
          piece = piece.slice(0, -1);
        }
        return piece;
      };
      // A piece goes once the text after it is known to exist, or at the end: the last piece says so.
      var pump = function () {
        while (!settled && !ended && ahead < AHEAD) {
          if (!done && queued <= PIECE) return reading ? undefined : read();
          var message = { text: queued ? nextPiece() : "" };
          if (done && queued === 0) return send(message, true);
          send(message, false);
        }
      };
      var opening = { cmd: cmd, text: "" };
      if (length) opening.length = length;
      send(opening, false);
      pump();
    });
  }
  // Posts one call, whole or in pieces; resolves with the host's reply to it.
  function call(cmd, argsJson) {
    var args = String(argsJson);
    if (args.length <= PIECE) return post({ key: KEY, cmd: cmd, args: args });
    var given = false;
    var once = { next: function () { var out = { done: given, value: args }; given = true; return out; } };
    return inPieces(cmd, once, args.length);
  }
  var shell = {
    invoke: function (cmd, argsJson) {
      return call(String(cmd), argsJson).then(collect);
    },
    invokeInParts: function (cmd, parts) {
      return inPieces(String(cmd), parts, 0).then(collect);
    },
    onChannelMessage: function (fn) { receivers.channel = fn; },
    onEvent: function (fn) { receivers.event = fn; },
    // `text`: the batch's JSON, read as data (see delivery_script on the host's side).
    __deliver: function (text) {
      var batch = JSON.parse(text);
      for (var i = 0; i < batch.length; i++) {
        var m = batch[i];
        try {
          if (m[0] === 0) { if (receivers.channel) receivers.channel(m[1], m[2]); }
          else if (receivers.event) receivers.event(m[1], m[2], m[3]);
        } catch (e) { setTimeout(function () { throw e; }); }
      }
    }
  };
  Object.freeze(shell);
  Object.defineProperty(window, GLOBAL, { value: shell, writable: false, configurable: false });
}
