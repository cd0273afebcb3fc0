#ifndef TALLOWD_H
#define TALLOWD_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Tallowd, the embedded FTP server that the sign controllers fetch their download files from.
// One engine per process; start and stop are called from one thread (the device centre's).

// Starts with "Tallowd.conf" of the current directory, logging to "Tallowd.log" there, on the
// configured port. True when it listens.
bool startFtpServer();

// How a download moves the bytes of a large regular file into the data connection: the kernel's own
// file-to-socket copy (the default), or send() from a read-only mapping of the file, a window at a time.
// Which is faster depends on the machine; bench_ftp measures both beside vsftpd. Files under 8 MiB
// and what cannot be mapped always go by the kernel copy.
enum class FtpSendPath { KernelCopy, Mapped };

// Starts with the given configuration file and log file. Relative folders of Mount lines are taken
// from the configuration file's folder. `portOverride` -1 keeps the configured port; 0 lets the system
// choose a free one (read it back with ftpServerPort()); any other value replaces the configured port.
// `sendPath` holds for this server until it stops.
bool startFtpServer(const std::string &configPath, const std::string &logPath, int portOverride = -1,
                    FtpSendPath sendPath = FtpSendPath::KernelCopy);

// Stops listening, ends every session (waiting a bounded time for them), then frees the accounts and
// closes the log. Safe to call when the engine is not running.
void stopFtpServer();

// Told of each client the engine turns away by one of its limits (logins, connections from one
// address, connections not logged in): the client's IPv4 address in host byte order and the
// reply it got. Called from the engine's threads, so it must only hand the news on. Taken by the
// next start; an empty listener: nobody is told.
using FtpRefusalListener = std::function<void(uint32_t ipv4, const std::string &reply)>;
void setFtpRefusalListener(FtpRefusalListener listener);

bool ftpServerRunning();

// The port the engine listens on, 0 when it is not running.
unsigned short ftpServerPort();

// How many more clients the running engine would log in now (MaxConnections less the sessions
// logged in, never below 0); -1 when it is not running or has no login limit. A sender that tells
// many clients to fetch at once keeps to it instead of having the ones past the limit turned away.
long ftpServerLoginRoom();

// The IPv4 addresses (host byte order) the running engine has sessions logged in from, one entry
// per session; empty when it is not running. A client that has gone quiet may still hold its login
// until its session ends: a sender asks before it counts that login as free.
std::vector<uint32_t> ftpServerLoginAddresses();

#endif
