#include "shell/bridge_script.hpp"

namespace shell::bridge {
namespace {

// A call whose argument text fits in one piece goes whole: {key, cmd, args}. A longer one goes in pieces,
// a few at a time, the next sent as the host takes one, so the window serves other work in between. The
// first {key, cmd, part, length, text} names the command: the host refuses it there, before any argument
// is read, and keeps the call's place among the others from then on. The last {key, part, text, end} is
// answered with the call's answer; a refused piece's answer is the call's.
const char* kScript = R"JS((function () {
  "use strict";
  var GLOBAL = "@GLOBAL@";
  if (window.top !== window || window[GLOBAL]) return;
  var mh = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers["@HANDLER@"];
  if (!mh) return;
  var KEY = "@KEY@";
  var PIECE = @PIECE@;
  var TAKEN = '{"ok":true,"value":null}';
  // Pieces sent before the host's answer to the first of them: enough to keep it busy, few enough that
  // the window is never held for long.
  var AHEAD = 4;
  var transfers = 0;
  var receivers = { channel: null, event: null };
  // The end of the next piece from `at`, never between the two halves of a surrogate pair: each piece is
  // converted to UTF-8 on its own.
  function pieceEnd(args, at) {
    var end = Math.min(at + PIECE, args.length);
    var last = args.charCodeAt(end - 1);
    return end < args.length && last >= 0xd800 && last <= 0xdbff ? end - 1 : end;
  }
  // A large answer is held by the host as {"answer": id, "pieces": n}: its pieces are asked for a few
  // at a time and joined. A piece comes as "+" and its text; "!" and a refusal end the call.
  function collect(reply) {
    if (reply.lastIndexOf('{"answer":', 0) !== 0) return reply;
    var held = JSON.parse(reply);
    var parts = new Array(held.pieces);
    var next = 0;
    var got = 0;
    return new Promise(function (resolve, reject) {
      var done = false;
      var take = function (at) {
        mh.postMessage({ key: KEY, answer: held.answer, at: at }).then(function (piece) {
          if (done) return;
          if (piece.charAt(0) !== "+") {
            done = true;
            return resolve(piece.slice(1));
          }
          parts[at] = piece.slice(1);
          if (++got === held.pieces) {
            done = true;
            return resolve(parts.join(""));
          }
          ask();
        }, reject);
      };
      var ask = function () {
        while (!done && next < held.pieces && next - got < AHEAD) take(next++);
      };
      ask();
    });
  }
  // Posts one call, whole or in pieces; resolves with the host's reply to it.
  function call(cmd, argsJson) {
    var args = String(argsJson);
    if (args.length <= PIECE) return mh.postMessage({ key: KEY, cmd: cmd, args: args });
    var part = ++transfers;
    var at = 0;
    return new Promise(function (resolve, reject) {
      var ahead = 0;
      var settled = false;
      // The first refusal is the call's answer (the host drops the transfer then, so later pieces'
      // answers only say it is gone); else the last piece's answer is.
      var settle = function (reply) {
        if (!settled) { settled = true; resolve(reply); }
      };
      var pump = function () {
        while (!settled && ahead < AHEAD && at < args.length) {
          var end = pieceEnd(args, at);
          var message = { key: KEY, part: part, text: args.slice(at, end) };
          if (at === 0) {
            message.cmd = cmd;
            message.length = args.length;
          }
          at = end;
          if (at >= args.length) {
            message.end = true;
            mh.postMessage(message).then(settle, reject);
            return;
          }
          ahead++;
          mh.postMessage(message).then(function (reply) {
            ahead--;
            if (reply === TAKEN) pump();
            else settle(reply);
          }, reject);
        }
      };
      pump();
    });
  }
  var shell = {
    invoke: function (cmd, argsJson) {
      return call(String(cmd), argsJson).then(collect);
    },
    onChannelMessage: function (fn) { receivers.channel = fn; },
    onEvent: function (fn) { receivers.event = fn; },
    __deliver: function (batch) {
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
})();)JS";

}  // namespace

std::string page_script(const std::string& key, size_t piece_units, const std::string& global,
                        const std::string& handler) {
  std::string source = kScript;
  source.replace(source.find("@KEY@"), 5, key);
  source.replace(source.find("@PIECE@"), 7, std::to_string(piece_units));
  source.replace(source.find("@GLOBAL@"), 8, global);
  source.replace(source.find("@HANDLER@"), 9, handler);
  return source;
}

}  // namespace shell::bridge
