/*
 * Runs a small HTTP server on a loopback port in a thread of its own and replies with either a
 * preset status and body or an envelope that echoes the user name found in the request. Starting
 * it binds the socket and launches the thread, which takes one connection at a time, reads one
 * request, stores its head and body, replies and closes. The caller and the thread share one
 * struct: a mutex covers the reply settings and the recorded request, while the port and URL are
 * set before the thread exists and stay unchanged. Stopping joins the thread and frees the struct,
 * so it must be the last call on it.
 */
#define _GNU_SOURCE
#include "fakesoapservice.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

struct FakeSoap
{
    int listenFd;
    /* A byte written to [1] makes [0] readable, which wakes the poll in serve that otherwise waits
       without a timeout. */
    int stopPipe[2];
    unsigned short port;
    char url[96];
    pthread_t thread;
    pthread_mutex_t lock; /* guards everything below */
    int status;
    /* Owned copy, NULL until fakeSoapAnswer is called; until then a reply outside echo mode has an
       empty body. */
    char *answer;
    int echo;
    char *lastBody;
    char *lastHead;
    int requests;
};

/* The source needs no terminator at n, so this can cut pieces out of a larger buffer. The caller
   frees the result. */
static char *copyText(const char *s, size_t n)
{
    char *out = malloc(n + 1);
    if (out) {
        memcpy(out, s, n);
        out[n] = '\0';
    }
    return out;
}

/* Buffer, length and capacity are passed by pointer because realloc may move the buffer and the
   caller goes on appending to it. */
static void appendEscaped(char **out, size_t *len, size_t *cap, const char *text)
{
    for (const char *p = text; *p; ++p) {
        const char *piece;
        char one[2] = {*p, 0};
        switch (*p) {
        case '<': piece = "&lt;"; break;
        case '>': piece = "&gt;"; break;
        case '&': piece = "&amp;"; break;
        default: piece = one; break;
        }
        const size_t n = strlen(piece);
        /* The extra 1 is for the terminator. With cap 256 and len 254, "&lt;" needs 259 bytes, so
           cap becomes (256 + 5) * 2 = 522. */
        if (*len + n + 1 > *cap) {
            *cap = (*cap + n + 1) * 2;
            *out = realloc(*out, *cap);
        }
        memcpy(*out + *len, piece, n);
        *len += n;
        (*out)[*len] = '\0';
    }
}

/* Only text is escaped; method goes into the tag names as it is. The caller frees the result. */
char *fakeSoapEnvelope(const char *method, const char *text)
{
    size_t len = 0, cap = 256;
    char *out = malloc(cap);
    out[0] = '\0';
    const char *parts[] = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><ns:",
                           method, "Response xmlns:ns=\"http://127.0.0.1:8080/KV310/\"><return>", NULL};
    for (int i = 0; parts[i]; ++i) {
        const size_t n = strlen(parts[i]);
        if (len + n + 1 > cap) {
            cap = (cap + n + 1) * 2;
            out = realloc(out, cap);
        }
        /* Copies the terminator too, but len advances by n alone, so the next piece overwrites it. */
        memcpy(out + len, parts[i], n + 1);
        len += n;
    }
    appendEscaped(&out, &len, &cap, text);
    const char *tail[] = {"</return></ns:", method, "Response></soap:Body></soap:Envelope>", NULL};
    for (int i = 0; tail[i]; ++i) {
        const size_t n = strlen(tail[i]);
        if (len + n + 1 > cap) {
            cap = (cap + n + 1) * 2;
            out = realloc(out, cap);
        }
        memcpy(out + len, tail[i], n + 1);
        len += n;
    }
    return out;
}

/* Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
   error return instead of a SIGPIPE that would end the process. */
static int sendAll(int fd, const char *data, size_t n)
{
    while (n > 0) {
        const ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return 0;
        data += w;
        n -= (size_t)w;
    }
    return 1;
}

/* Without open the result is empty; without close it runs to the end of text. "UserName>" and "</"
   on "<ns:UserName>bob</ns:UserName>" give "bob", whatever the prefix. */
static char *between(const char *text, const char *open, const char *close)
{
    const char *a = strstr(text, open);
    if (!a)
        return copyText("", 0);
    a += strlen(open);
    const char *b = strstr(a, close);
    return copyText(a, b ? (size_t)(b - a) : strlen(a));
}

static void serveOne(FakeSoap *f, int fd)
{
    size_t cap = 8192, len = 0;
    char *buf = malloc(cap);
    /* headEnd is the offset of the first body byte and stays 0 until the blank line has arrived. */
    size_t headEnd = 0, bodyLen = 0;
    int continued = 0;
    for (;;) {
        if (headEnd) {
            if (len >= headEnd + bodyLen)
                break;
        } else {
            buf[len] = '\0';
            char *end = len ? strstr(buf, "\r\n\r\n") : NULL;
            if (end) {
                headEnd = (size_t)(end - buf) + 4;
                const char *cl = strcasestr(buf, "\r\nContent-Length:");
                /* 17 is the length of "\r\nContent-Length:". Without that header the body counts
                   as empty. */
                bodyLen = cl ? strtoul(cl + 17, NULL, 10) : 0;
                if (!continued && strcasestr(buf, "\r\nExpect: 100-continue")) {
                    continued = 1;
                    /* A client that sent Expect may hold its body back until this interim reply
                       arrives. */
                    sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25);
                }
                /* Rechecks the length before polling, since the body may have come in together
                   with the headers. */
                continue;
            }
        }
        /* Leaves room for 4096 more bytes and a terminator: at cap 8192, a len of 4096 triggers
           the growth. */
        if (len + 4097 > cap) {
            cap *= 2;
            buf = realloc(buf, cap);
        }
        struct pollfd p = {fd, POLLIN, 0};
        /* The limit applies to each wait, so a silent client cannot hold up the only server thread
           for good. */
        if (poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = recv(fd, buf + len, cap - len - 1, 0);
        if (n <= 0)
            break;
        len += (size_t)n;
    }
    /* An incomplete request gets no reply and is neither recorded nor counted. */
    if (!headEnd || len < headEnd + bodyLen) {
        free(buf);
        return;
    }
    char *body = copyText(buf + headEnd, bodyLen);
    char *head = copyText(buf, headEnd);
    free(buf);

    pthread_mutex_lock(&f->lock);
    free(f->lastBody);
    free(f->lastHead);
    f->lastBody = body;
    f->lastHead = head;
    f->requests++;
    int status = f->status;
    char *answer;
    if (f->echo) {
        char *user = between(body, "UserName>", "</");
        answer = fakeSoapEnvelope("echo", user);
        free(user);
        status = 200;
    } else {
        answer = copyText(f->answer ? f->answer : "", f->answer ? strlen(f->answer) : 0);
    }
    /* The reply is already a private copy, so a slow client does not keep other callers waiting
       for the lock. The request is recorded before sending, so a client that has its reply can
       already look it up. */
    pthread_mutex_unlock(&f->lock);

    char top[256];
    const int n = snprintf(top, sizeof top,
                           "HTTP/1.1 %d Answer\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: %zu\r\n"
                           "Connection: close\r\n\r\n",
                           status, strlen(answer));
    if (sendAll(fd, top, (size_t)n))
        sendAll(fd, answer, strlen(answer));
    free(answer);
}

static void *serve(void *arg)
{
    FakeSoap *f = arg;
    for (;;) {
        struct pollfd p[2] = {{f->listenFd, POLLIN, 0}, {f->stopPipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        /* Checked before accepting, so queued connections do not delay a stop. */
        if (p[1].revents)
            break;
        const int fd = accept4(f->listenFd, NULL, NULL, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        serveOne(f, fd);
        shutdown(fd, SHUT_WR);
        close(fd);
    }
    return NULL;
}

FakeSoap *fakeSoapStart(void)
{
    FakeSoap *f = calloc(1, sizeof *f);
    if (!f)
        return NULL;
    pthread_mutex_init(&f->lock, NULL);
    f->status = 200;
    f->listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    /* The port stays zero, which lets the kernel pick a free one; getsockname below reads it back. */
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    /* Listening starts before the thread does, so clients can connect as soon as the start call
       returns. The pipe comes last, leaving just the socket to close on failure. */
    if (f->listenFd < 0 || bind(f->listenFd, (struct sockaddr *)&a, sizeof a) != 0 || listen(f->listenFd, 64) != 0
        || getsockname(f->listenFd, (struct sockaddr *)&a, &len) != 0 || pipe2(f->stopPipe, O_CLOEXEC) != 0) {
        if (f->listenFd >= 0)
            close(f->listenFd);
        free(f);
        return NULL;
    }
    f->port = ntohs(a.sin_port);
    snprintf(f->url, sizeof f->url, "http://127.0.0.1:%u/KV310WebService/IKv310", f->port);
    pthread_create(&f->thread, NULL, serve, f);
    return f;
}

void fakeSoapStop(FakeSoap *f)
{
    if (!f)
        return;
    const char stop = 1;
    if (write(f->stopPipe[1], &stop, 1) != 1)
        perror("fakeSoapStop");
    /* The thread uses the descriptors and the struct until it ends, so closing and freeing must
       wait for the join, which also lets a request in progress finish. */
    pthread_join(f->thread, NULL);
    close(f->listenFd);
    close(f->stopPipe[0]);
    close(f->stopPipe[1]);
    pthread_mutex_destroy(&f->lock);
    free(f->answer);
    free(f->lastBody);
    free(f->lastHead);
    free(f);
}

unsigned short fakeSoapPort(const FakeSoap *f)
{
    return f->port;
}

const char *fakeSoapUrl(const FakeSoap *f)
{
    return f->url;
}

/* Copies body, which must not be NULL, and switches echo mode off. */
void fakeSoapAnswer(FakeSoap *f, int status, const char *body)
{
    pthread_mutex_lock(&f->lock);
    free(f->answer);
    f->answer = copyText(body, strlen(body));
    f->status = status;
    f->echo = 0;
    pthread_mutex_unlock(&f->lock);
}

void fakeSoapEcho(FakeSoap *f)
{
    pthread_mutex_lock(&f->lock);
    f->echo = 1;
    pthread_mutex_unlock(&f->lock);
}

/* Returns a copy the caller frees, since the next request frees the stored one. NULL means no
   complete request has come in yet. */
char *fakeSoapLastRequest(FakeSoap *f)
{
    pthread_mutex_lock(&f->lock);
    char *out = f->lastBody ? copyText(f->lastBody, strlen(f->lastBody)) : NULL;
    pthread_mutex_unlock(&f->lock);
    return out;
}

char *fakeSoapLastHeader(FakeSoap *f, const char *name)
{
    char *out = NULL;
    pthread_mutex_lock(&f->lock);
    if (f->lastHead) {
        const size_t n = strlen(name);
        for (const char *line = f->lastHead; line && *line; line = strstr(line, "\r\n") ? strstr(line, "\r\n") + 2 : NULL) {
            /* Ignores case, and the colon test keeps "Content" from matching "Content-Type". The
               first match wins; a header that is absent gives NULL, an empty one "". */
            if (strncasecmp(line, name, n) == 0 && line[n] == ':') {
                const char *v = line + n + 1;
                while (*v == ' ')
                    ++v;
                const char *e = strstr(v, "\r\n");
                out = copyText(v, e ? (size_t)(e - v) : strlen(v));
                break;
            }
        }
    }
    pthread_mutex_unlock(&f->lock);
    return out;
}

int fakeSoapRequestCount(FakeSoap *f)
{
    pthread_mutex_lock(&f->lock);
    const int n = f->requests;
    pthread_mutex_unlock(&f->lock);
    return n;
}
