#ifndef WAITTIMES_H
#define WAITTIMES_H

// How long the program's waits and watchdogs last, all in one table: the program runs with these
// values, and a test that must not sit through them shortens them here, in one place.
struct CWaitTimes
{
    // One tick of the boxes' count-downs: the progress box's silence watch and the wait box.
    int tickMs = 1000;
    // Ticks without progress after which the progress box gives up.
    int progressSilenceTicks = 10;
    // The pause before the progress box closes once every device is done.
    int progressCloseMs = 1000;
    // Ticks the server-mode wait box gives the online list.
    int onlineWaitTicks = 5;
    // Between the two attempts to start the embedded FTP server.
    int ftpRetryMs = 1000;
    // How long a discovery waits for answers.
    int searchWaitMs = 1000;
    // How long direct-cable mode waits for a usable address after the network restart.
    int directCableWaitMs = 30000;
    // How long a controller gets to take the FTP address of a send.
    int urlAckWaitMs = 2000;
    // How long a device gets to take the screen parameters before the gamma table follows anyway.
    int paramWaitMs = 3000;
    // How long the size sent before a send waits for each device's answer.
    int sizeReplyWaitMs = 2000;
    // How long the window's commands to the selected devices (clear screen, time, real-time
    // refresh) wait for their answers before the silent ones are reported.
    int commandReplyWaitMs = 2000;
    // The same for the screen switch, which a sign takes longer to carry out.
    int powerReplyWaitMs = 3000;
    // Extra time the reply waits give the device server in server mode.
    int svrExtraWaitMs = 10000;
    // How long a send left to the task table after its progress box closed may go without a
    // report (progress, success or failure) before its row says it timed out.
    int lateTransferSilenceMs = 10 * 60 * 1000;
    // How long the management service gets to answer one request.
    int soapReplyMs = 10000;
    // The time between two attempts to set the music volume (only when one did not take).
    int volumeRetryMs = 100;
    // The pause after the DHCP server has started, before its start is reported.
    int dhcpStartSettleMs = 500;
    // How long closing waits for the video conversion worker after asking it to stop.
    int formatThreadStopMs = 5000;
    // How long the FTP client gives a new connection to be logged in.
    int ftpLoginWatchMs = 20000;
    // How long a transfer of the FTP client may go without moving a byte or hearing the server.
    int ftpStallWatchMs = 10000;
    // How long one slice of a Send's or a USB export's export into down/ may hold the window
    // before its next slice waits for the window's events (at least a few programs a slice).
    int exportSliceMs = 20;
};

// The program's one table.
extern CWaitTimes gWaitTimes;

#endif // WAITTIMES_H
