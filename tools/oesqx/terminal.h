// The terminal as the library's dialogs: while oesqx runs, the library's
// message boxes become lines on standard error and its PIN dialog a prompt
// on the controlling terminal without echo. They are installed through the
// dialog library interface, so the library's PIN cache and retry rules
// apply unchanged. Standard input, when a command reads it, is read once.
#ifndef OESQX_TOOLS_OESQX_TERMINAL_H
#define OESQX_TOOLS_OESQX_TERMINAL_H

#include <cstdio>
#include <string>
#include <vector>

namespace oesqx::cli::term {

// Routes the library's dialogs to the terminal for the rest of the process.
void InstallTerminalDialogs();
// Gives the dialogs back to the library's own search (the dialog demo).
void UninstallTerminalDialogs();

// The texts of the message boxes shown since the last call, oldest first.
std::vector<std::string> TakeMessages();
// Writes the texts not yet taken to standard error, one "oesqx: TEXT" line each.
void FlushMessages();

// Why the last PIN request of the library got no PIN: empty when it got one.
const std::string& PinRefusal();
// While set, the library's PIN requests are refused without asking.
void DeclinePinRequests(bool decline);

// Asks for a secret on the controlling terminal with echo off. False with
// *why when there is no terminal, the answer is empty, or longer than `max`.
bool AskSecret(const char* prompt, size_t max, std::string* out, std::string* why);

// Standard input serves one use per run (a "-" file or PIN lines). False
// (reported, naming `use`) when an earlier use took it.
bool ClaimStdin(const char* use);
// One line of standard input without its line end; false at its end.
bool ReadStdinLine(std::string* line);

// Where status lines go: standard output, or standard error once a command
// wrote its data to standard output.
std::FILE* StatusStream();
void DataWentToStdout();

}  // namespace oesqx::cli::term

#endif
