#ifndef FTPDSESSION_H
#define FTPDSESSION_H

#include <string>

// Socket helpers of the FTP dialogue.

// Sends the whole text; false on a socket error. Never raises SIGPIPE.
bool ftpdSend(int socket, const std::string &text);

// The client's name: its host name when `lookup` is on and the reverse look-up succeeds, else the dotted
// address; at most 63 characters.
std::string ftpdPeerName(unsigned addressHostOrder, bool lookup);

#endif
