/* The SOAP library through its C interface only, against a fake management service on loopback:
 * request form (checked by xmllint: well formed, header namespace, pair order), result texts,
 * failures that must leave the result untouched, and many calls from several threads, each of
 * which must get its own account back (with LeakSanitizer in the leak build: none may leak).
 *
 * Usage: tamsrel_harness [calls]   (calls: only the concurrent run, with that many calls) */

#define _GNU_SOURCE
#include "fakesoapservice.h"
#include "tamsrel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Drives the library's calls against the fake service and counts what goes wrong instead of
   stopping, so one run shows all failures and main turns the count into the exit status. The
   service keeps the last body it received; saveRequest writes it to a file, and wellFormed, xpath
   and children then question that file through xmllint, so a save must come before them. An answer
   given to the service stays in force until another replaces it, which is why each part sets its
   own first. The counter is changed on the main thread alone: workers count in their own struct. */
static int failures;

/* The do/while form makes the check one statement, so it can stand in an unbraced if. A failed
   check prints its own source text and lets the test go on. */
#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            fprintf(stderr, "FAIL %s:%d: %s\n", __FILE__, __LINE__, #cond);                                            \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* Each argument is evaluated once, so a call may stand there. A null actual text counts as a
   failure and is printed as (null); the expected text must not be null. */
#define CHECK_TEXT(actual, expected)                                                                                   \
    do {                                                                                                               \
        const char *a_ = (actual), *e_ = (expected);                                                                   \
        if (!a_ || strcmp(a_, e_) != 0) {                                                                              \
            fprintf(stderr, "FAIL %s:%d: got \"%s\", expected \"%s\"\n", __FILE__, __LINE__, a_ ? a_ : "(null)", e_); \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* Filled in by main before any part runs. */
static char g_requestFile[64];

/* Writes the last request to a file for xmllint; 1 when there was one. */
static int saveRequest(FakeSoap *f)
{
    char *body = fakeSoapLastRequest(f);
    if (!body)
        return 0;
    FILE *out = fopen(g_requestFile, "wb");
    /* A file that could not be opened gives 0 without handing fputs a null stream. */
    const int ok = out && fputs(body, out) >= 0;
    if (out)
        fclose(out);
    free(body);
    return ok;
}

/* Judged by the exit status of the command alone: a missing xmllint or request file reads as not
   well formed too. */
static int wellFormed(void)
{
    char cmd[160];
    snprintf(cmd, sizeof cmd, "xmllint --noout '%s' 2>/dev/null", g_requestFile);
    return system(cmd) == 0;
}

/* The value of an XPath 1.0 expression over the saved request (xmllint --xpath); malloc'd. */
static char *xpath(const char *expr)
{
    /* The expression stands inside double quotes on a shell command line, so it must hold no
       double quote, dollar sign or backquote; text literals inside it take single quotes. */
    char cmd[1024];
    snprintf(cmd, sizeof cmd, "xmllint --xpath \"%s\" '%s' 2>/dev/null", expr, g_requestFile);
    FILE *p = popen(cmd, "r");
    char *out = calloc(1, 4096);
    if (p) {
        /* One byte less than the buffer is read, which leaves room for the terminating zero. */
        const size_t n = fread(out, 1, 4095, p);
        out[n] = '\0';
        pclose(p);
    }
    /* The line end that xmllint prints after a value is cut off, so that the value compares equal
       to plain text. An expression that fails prints nothing to stdout and gives an empty string,
       just like an empty value. */
    size_t n = strlen(out);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r'))
        out[--n] = '\0';
    return out;
}

/* The line comes in from the XPATH macro, so that a failure names the check and not this helper. */
static void checkXpath(const char *expr, const char *expected, int line)
{
    char *v = xpath(expr);
    if (strcmp(v, expected) != 0) {
        fprintf(stderr, "FAIL line %d: %s gave \"%s\", expected \"%s\"\n", line, expr, v, expected);
        ++failures;
    }
    free(v);
}
#define XPATH(expr, expected) checkXpath(expr, expected, __LINE__)

/* The children of the method element as "name=text;..." */
#define CALL "/*[local-name()='Envelope']/*[local-name()='Body']/*[1]"
/* Asks for the number of children first and then for each one by its position, so the order of the
   pairs is checked as well. Children a and b with texts 1 and 2 give "a=1;b=2;", and a method
   element without children gives an empty string. */
static char *children(void)
{
    char *count = xpath("count(" CALL "/*)");
    const int n = atoi(count);
    free(count);
    char *all = calloc(1, 4096);
    for (int i = 1; i <= n; ++i) {
        char expr[256];
        snprintf(expr, sizeof expr, "concat(local-name(" CALL "/*[%d]), '=', " CALL "/*[%d])", i, i);
        char *one = xpath(expr);
        strncat(all, one, 4095 - strlen(all) - 2);
        strcat(all, ";");
        free(one);
    }
    return all;
}

/* Binding to port 0 lets the system choose a free port, getsockname tells which one it was, and
   closing the socket gives it up again. The number is returned in host byte order, ready for
   printing into a URL. */
static unsigned short closedPort(void)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, (struct sockaddr *)&a, sizeof a);
    getsockname(fd, (struct sockaddr *)&a, &len);
    close(fd); /* nothing listens there now */
    return ntohs(a.sin_port);
}

static void requestForm(FakeSoap *f)
{
    /* The text has markup characters and Chinese ones, so the result check covers unescaping and
       UTF-8 together. */
    char *answer = fakeSoapEnvelope("getUnits", "ok <&> 中文");
    fakeSoapAnswer(f, 200, answer);
    free(answer);

    /* setWebServer's account is replaced by the call's own. */
    setWebServer("http://127.0.0.1:1/none", "olduser", "oldpwd");
    char *result = NULL;
    buildData_soap(&result, "getUnits", fakeSoapUrl(f), "user1", "p<w>&d", 4, "a", "1", "b", "2", "c");
    CHECK_TEXT(result, "ok <&> 中文");
    free(result);
    CHECK(saveRequest(f) && wellFormed());
    XPATH("local-name(/*)", "Envelope");
    XPATH("namespace-uri(/*)", "http://schemas.xmlsoap.org/soap/envelope/");
    XPATH("namespace-uri(//*[local-name()='TAuthHeader'])", "urn:untAuthHeader");
    XPATH("local-name(//*[local-name()='TAuthHeader']/..)", "Header");
    XPATH("string(//*[local-name()='TAuthHeader']/@*[local-name()='mustUnderstand'])", "0");
    /* One expression proves order and content at once: it gives the expected text just when
       UserName is the first child and Password the second. XPath returns the unescaped text, hence
       the plain <w> and &. */
    XPATH("concat(local-name(//*[local-name()='TAuthHeader']/*[1]), '=', //*[local-name()='TAuthHeader']/*[1], ',', "
          "local-name(//*[local-name()='TAuthHeader']/*[2]), '=', //*[local-name()='TAuthHeader']/*[2])",
          "UserName=user1,Password=p<w>&d");
    XPATH("local-name(" CALL ")", "getUnits");
    XPATH("namespace-uri(" CALL ")", "http://127.0.0.1:8080/KV310/");
    char *kids = children();
    CHECK_TEXT(kids, "a=1;b=2;"); /* the text after count is not read */
    free(kids);
    char *action = fakeSoapLastHeader(f, "SOAPAction");
    /* The header is expected to be present with two quote characters as its value, which differs
       from a missing header. */
    CHECK_TEXT(action, "\"\"");
    free(action);
    char *type = fakeSoapLastHeader(f, "Content-Type");
    /* The comparison stops after the media type, so a charset parameter may follow. */
    CHECK(type && strncmp(type, "text/xml", 8) == 0);
    free(type);
}

static void pairLists(FakeSoap *f)
{
    char *answer = fakeSoapEnvelope("m", "r");
    fakeSoapAnswer(f, 200, answer);
    free(answer);
    struct {
        const char *name;
        int count;
        const char *texts[6];
        const char *children;
    } rows[] = {
        {"count 0", 0, {"a", "1"}, ""},
        {"count below 0", -3, {"a", "1"}, ""},
        {"four texts", 4, {"a", "1", "b", "2", "c", "3"}, "a=1;b=2;"},
        {"empty first name", 4, {"", "1", "b", "2"}, ""},
        {"empty text ends the list", 6, {"a", "1", "b", "", "c", "3"}, "a=1;b=;"},
        {"odd count", 3, {"a", "1", "b", "2"}, "a=1;b=;"},
        {"escaped text", 2, {"q", "<x a=\"1\">&amp;</x>"}, "q=<x a=\"1\">&amp;</x>;"},
    };
    /* All six texts are passed for every row, those the row leaves out as NULL, so count and the
       empty texts decide what is sent. With count 3 the list a, 1, b, 2 is expected to give
       "a=1;b=;": b is within the count, its text is not. */
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        char *result = NULL;
        buildData_soap(&result, "m", fakeSoapUrl(f), "u", "p", rows[i].count, rows[i].texts[0], rows[i].texts[1],
                       rows[i].texts[2], rows[i].texts[3], rows[i].texts[4], rows[i].texts[5]);
        if (!result)
            fprintf(stderr, "row %s\n", rows[i].name);
        CHECK_TEXT(result, "r");
        free(result);
        CHECK(saveRequest(f) && wellFormed());
        char *kids = children();
        /* Compared by hand so that the message can carry the name of the row. */
        if (strcmp(kids, rows[i].children) != 0) {
            fprintf(stderr, "FAIL row %s: children \"%s\", expected \"%s\"\n", rows[i].name, kids, rows[i].children);
            ++failures;
        }
        free(kids);
    }
}

static void results(FakeSoap *f)
{
    /* An empty result is a buffer holding only the terminating zero. */
    char *answer = fakeSoapEnvelope("m", "");
    fakeSoapAnswer(f, 200, answer);
    free(answer);
    char *result = NULL;
    buildData_soap(&result, "m", fakeSoapUrl(f), "u", "p", 0);
    CHECK(result != NULL && result[0] == '\0');
    free(result);

    /* Failures leave *result as it was: NULL stays NULL, a pointer stays that pointer. */
    const char *fault = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                        "<soap:Body><soap:Fault><faultcode>soap:Server</faultcode><faultstring>no</faultstring>"
                        "<detail><x>1</x></detail></soap:Fault></soap:Body></soap:Envelope>";
    /* A complete, valid answer: under 404 and 302 the status alone can be the reason for refusing
       it. */
    char *good = fakeSoapEnvelope("m", "would be taken");
    struct {
        const char *name;
        int status;
        const char *body;
    } rows[] = {
        {"fault with 500", 500, fault},
        {"fault with 200", 200, fault},
        {"result under a 404", 404, good},
        {"result under a 302", 302, good},
        {"not xml", 200, "<<<"},
        {"not an envelope", 200, "<Envelope><Body><m><return>x</return></m></Body></Envelope>"},
        {"no result element", 200, "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><m/></s:Body></s:Envelope>"},
        {"empty body", 200, ""},
    };
    /* Each row is tried from both starting states, a null result and one that already points
       somewhere. */
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        fakeSoapAnswer(f, rows[i].status, rows[i].body);
        char *kept = NULL;
        buildData_soap(&kept, "m", fakeSoapUrl(f), "u", "p", 2, "a", "1");
        if (kept)
            fprintf(stderr, "FAIL row %s: got \"%s\"\n", rows[i].name, kept), ++failures;
        /* An array on the stack, which the library must neither free nor replace; the pointer
           itself is compared below. */
        char marker[] = "marker";
        char *same = marker;
        buildData_soap(&same, "m", fakeSoapUrl(f), "u", "p", 0);
        CHECK(same == marker);
    }
    free(good);

    /* Names that are not XML names are refused before anything is sent. */
    answer = fakeSoapEnvelope("m", "r");
    /* With a good answer waiting, a request that did go out would fill none, so a null at the end
       cannot come from a failing service. */
    fakeSoapAnswer(f, 200, answer);
    free(answer);
    const int before = fakeSoapRequestCount(f);
    char *none = NULL;
    buildData_soap(&none, "m", fakeSoapUrl(f), "u", "p", 2, "a b", "1");
    buildData_soap(&none, "1m", fakeSoapUrl(f), "u", "p", 0);
    /* The bell character is not allowed in XML 1.0, and the byte 0xFF in the next call occurs in
       no UTF-8 text. */
    buildData_soap(&none, "m", fakeSoapUrl(f), "u", "p", 2, "a", "bell\a");
    buildData_soap(&none, "m", fakeSoapUrl(f), "u\xff", "p", 0);
    CHECK(none == NULL);
    CHECK(fakeSoapRequestCount(f) == before);

    /* An endpoint nobody listens on, and one that is not http. */
    char url[96];
    snprintf(url, sizeof url, "http://127.0.0.1:%u/KV310WebService/IKv310", closedPort());
    buildData_soap(&none, "m", url, "u", "p", 0);
    buildData_soap(&none, "m", "file:///etc/passwd", "u", "p", 0);
    buildData_soap(&none, "m", NULL, NULL, NULL, 0);
    CHECK(none == NULL);
}

/* One per thread. Only that thread writes wrong while it runs, and it is read after the join, so
   no lock is needed. */
struct Worker
{
    FakeSoap *f;
    int index;
    int calls;
    int wrong;
};

static void *worker(void *arg)
{
    struct Worker *w = arg;
    char user[32];
    snprintf(user, sizeof user, "user%d", w->index);
    for (int i = 0; i < w->calls; ++i) {
        /* Changes the library's stored account in the midst of the other threads' calls; with 10
           calls this happens at 0 and 7. A call that used the stored account would get "other"
           back. */
        if (i % 7 == 0)
            setWebServer("http://127.0.0.1:1/", "other", "secret");
        char *result = NULL;
        buildData_soap(&result, "echo", fakeSoapUrl(w->f), user, "pwd", 4, "n", "1", "m", "2");
        if (!result || strcmp(result, user) != 0)
            ++w->wrong;
        free(result);
    }
    return NULL;
}

/* Concurrent callers each get the answer to their own account. */
static void concurrent(FakeSoap *f, int calls)
{
    fakeSoapEcho(f);
    enum { threads = 4 };
    pthread_t t[threads];
    struct Worker w[threads];
    for (int i = 0; i < threads; ++i) {
        /* The division drops a remainder: 40 calls give 10 to each thread, and so do 42. The array
           must outlive the threads, which the joins below ensure. */
        w[i] = (struct Worker){f, i, calls / threads, 0};
        pthread_create(&t[i], NULL, worker, &w[i]);
    }
    for (int i = 0; i < threads; ++i) {
        pthread_join(t[i], NULL);
        if (w[i].wrong) {
            fprintf(stderr, "FAIL thread %d: %d of %d calls did not get their own account back\n", i, w[i].wrong, w[i].calls);
            ++failures;
        }
    }
}

int main(int argc, char **argv)
{
    FakeSoap *f = fakeSoapStart();
    if (!f) {
        fprintf(stderr, "cannot start the fake service\n");
        return 1;
    }
    /* The process id keeps runs at the same time from overwriting each other's request. */
    snprintf(g_requestFile, sizeof g_requestFile, "/tmp/tamsrel_request.%d.xml", (int)getpid());
    if (argc > 1) {
        concurrent(f, atoi(argv[1]));
    } else {
        requestForm(f);
        pairLists(f);
        results(f);
        /* Comes last because it leaves the service in echo mode. */
        concurrent(f, 40);
    }
    unlink(g_requestFile);
    fakeSoapStop(f);
    printf("%s: %d failure(s)\n", argc > 1 ? "concurrent calls" : "tamsrel", failures);
    return failures ? 1 : 0;
}
