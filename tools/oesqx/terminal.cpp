/*
 * Connects the dialog library's callback slots to the terminal, once InstallTerminalDialogs points
 * those slots at this file's functions. Message box texts are queued in the function-local State,
 * to be taken or printed later. PIN requests become a no-echo prompt on /dev/tty through
 * AskSecret, unless DeclinePinRequests makes them fail and record why. AskSecret shares g_prompt
 * with a signal handler, so an interrupt during the prompt restores echo before the signal's
 * default action runs. ClaimStdin lets standard input serve a single use per process, and
 * StatusStream moves status lines to standard error once data went to standard output.
 */
#include "tools/oesqx/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "dialogs/dialogs.h"

namespace oesqx::cli::term {
namespace {

// The terminal's state, shared with the signal handler that restores echo
// when the user interrupts a prompt.
struct Prompt {
  int fd = -1;
  termios saved{};
  // True only when tcsetattr actually turned echo off, so RestoreEcho never writes back a state
  // that tcgetattr did not fill.
  bool echo_off = false;
};
Prompt g_prompt;

struct State {
  std::vector<std::string> messages;
  // Cleared at the start of every PIN request, so it is empty exactly when the latest request
  // delivered a PIN.
  std::string pin_refusal;
  bool decline_pins = false;
  // The use that claimed standard input; empty means it is still unclaimed.
  std::string stdin_use;
  bool data_on_stdout = false;
};

// Function-local static, built on first call.
State& S() {
  static State state;
  return state;
}

// Clearing the flag makes a second call do nothing, so the handler and the normal path can both
// call this safely.
void RestoreEcho() {
  if (g_prompt.echo_off) {
    ::tcsetattr(g_prompt.fd, TCSAFLUSH, &g_prompt.saved);
    g_prompt.echo_off = false;
  }
}

// Restores echo, resets the signal to its default action and raises it again, so the process still
// ends by that signal.
extern "C" void OnSignalDuringPrompt(int sig) {
  RestoreEcho();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

int TerminalMessageBox(int, const char* text) {
  // Null or empty texts are dropped; the box always reports 0.
  if (text != nullptr && text[0] != '\0') S().messages.emplace_back(text);
  return 0;
}

// The library's PIN dialog: at most 31 bytes, as the dialog interface
// hands a PIN back; 1 (cancelled) without one.
int TerminalPinDialog(char* buffer) {
  S().pin_refusal.clear();
  if (buffer == nullptr) return 1;
  // Emptied before any refusal, so a cancelled request leaves no stale bytes in the library's
  // buffer.
  buffer[0] = '\0';
  if (S().decline_pins) {
    S().pin_refusal = "no PIN asked for";
    return 1;
  }
  // Queued messages are printed first, so they appear above the prompt.
  FlushMessages();
  std::string pin, why;
  // The limit is the buffer size minus one, and AskSecret rejects anything longer, so the copy of
  // size plus its terminating zero always fits.
  if (!AskSecret("PIN of the key (not shown as you type): ", QXDLGCB_PIN_BUFFER_SIZE - 1, &pin, &why)) {
    S().pin_refusal = why;
    return 1;
  }
  std::memcpy(buffer, pin.c_str(), pin.size() + 1);
  explicit_bzero(pin.data(), pin.size());
  return 0;
}

}  // namespace

void InstallTerminalDialogs() {
  // The search is marked done, so the installed pair stays in place.
  g_blHasLoadDlg = 1;
  g_hDialogCB = nullptr;
  pfnMessageBoxCB = TerminalMessageBox;
  pfnShowPinDialogCB = TerminalPinDialog;
}

void UninstallTerminalDialogs() {
  g_blHasLoadDlg = 0;
  pfnMessageBoxCB = nullptr;
  pfnShowPinDialogCB = nullptr;
}

std::vector<std::string> TakeMessages() {
  std::vector<std::string> taken;
  taken.swap(S().messages);
  return taken;
}

void FlushMessages() {
  for (const std::string& m : TakeMessages()) std::fprintf(stderr, "oesqx: %s\n", m.c_str());
}

const std::string& PinRefusal() { return S().pin_refusal; }

void DeclinePinRequests(bool decline) { S().decline_pins = decline; }

bool AskSecret(const char* prompt, size_t max, std::string* out, std::string* why) {
  out->clear();
  // Reads from the controlling terminal even when standard input is redirected; O_NOCTTY keeps the
  // open from making it the controlling terminal.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = "no terminal to ask for it on (give it with --pin-stdin or --pin)";
    return false;
  }
  // Pending output is written before the prompt, so it cannot appear in the middle of it.
  std::fflush(stdout);
  std::fflush(stderr);
  g_prompt.fd = fd;
  struct sigaction handler {}, old_int {}, old_term {}, old_hup {};
  handler.sa_handler = OnSignalDuringPrompt;
  // The empty mask and no SA_RESTART flag mean an interrupted read returns EINTR, which the loop
  // below retries.
  sigemptyset(&handler.sa_mask);
  ::sigaction(SIGINT, &handler, &old_int);
  ::sigaction(SIGTERM, &handler, &old_term);
  ::sigaction(SIGHUP, &handler, &old_hup);
  // If the terminal settings cannot be read, the prompt still runs, just with echo left on.
  if (::tcgetattr(fd, &g_prompt.saved) == 0) {
    termios quiet = g_prompt.saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the newline, so the cursor moves on after Enter while the typed
    // characters stay hidden.
    quiet.c_lflag |= ECHONL;
    g_prompt.echo_off = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  }
  if (::write(fd, prompt, std::strlen(prompt)) < 0) {
    // The prompt is a courtesy; the answer is still read.
  }
  std::string line;
  char c;
  bool ended = false;
  ssize_t n;
  // Reads one byte at a time and retries on EINTR; end of input or any other error leaves the loop
  // with ended still false.
  while ((n = ::read(fd, &c, 1)) == 1 || (n < 0 && errno == EINTR)) {
    if (n < 0) continue;
    if (c == '\n' || c == '\r') {
      ended = true;
      break;
    }
    line += c;
  }
  // Echo is restored before the old handlers come back, so a signal arriving later meets a
  // terminal with echo on.
  RestoreEcho();
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  ::close(fd);
  g_prompt.fd = -1;
  // End of input with nothing typed (Ctrl-D) is told apart from Enter alone; end of input after
  // some characters still accepts them.
  if (!ended && line.empty()) {
    *why = "the terminal closed before a PIN was typed";
    return false;
  }
  if (line.empty()) {
    *why = "no PIN was typed";
    return false;
  }
  // For example, with max 31, a 32-character answer is wiped and refused.
  if (line.size() > max) {
    explicit_bzero(line.data(), line.size());
    *why = "the PIN typed is longer than " + std::to_string(max) + " characters";
    return false;
  }
  // Swapping hands over the secret without making a second copy.
  out->swap(line);
  return true;
}

bool ClaimStdin(const char* use) {
  State& s = S();
  // The first claim holds for the rest of the process; every later claim fails, whatever its use.
  if (!s.stdin_use.empty()) {
    std::fprintf(stderr, "oesqx: standard input cannot serve %s: it already serves %s\n", use,
                 s.stdin_use.c_str());
    return false;
  }
  s.stdin_use = use;
  return true;
}

bool ReadStdinLine(std::string* line) {
  line->clear();
  if (!std::getline(std::cin, *line)) return false;
  // Drops a trailing CR, so CRLF input reads the same as LF input.
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

std::FILE* StatusStream() { return S().data_on_stdout ? stderr : stdout; }

void DataWentToStdout() { S().data_on_stdout = true; }

}  // namespace oesqx::cli::term
