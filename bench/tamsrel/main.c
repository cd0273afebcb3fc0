/* Per-call time of buildData_soap against the fake management service on loopback, beside the
 * floor of the same exchange: a plain libcurl POST of the very request the library sent (a new
 * handle per call, as the library does), and the curl program posting it, each in turns with as
 * many library calls whose order alternates. Prints the medians with min and max, and the ratios.
 *
 * Usage: bench_tamsrel [calls (2000)] [curl program calls (100)] */

#define _GNU_SOURCE
#include "fakesoapservice.h"
#include "tamsrel.h"

#include <curl/curl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int byValue(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

struct Spread
{
    double median, min, max;
};

static struct Spread spreadOf(double *v, int n)
{
    struct Spread s = {0, 0, 0};
    if (n <= 0)
        return s;
    qsort(v, (size_t)n, sizeof *v, byValue);
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.min = v[0];
    s.max = v[n - 1];
    return s;
}

static void printSpread(const char *what, struct Spread s)
{
    printf("  %-26s median %9.1f us (min %9.1f, max %9.1f)\n", what, s.median * 1e6, s.min * 1e6, s.max * 1e6);
}

static int soapCall(FakeSoap *f, double *seconds)
{
    char *result = NULL;
    const double t0 = now();
    buildData_soap(&result, "getUnitTree", fakeSoapUrl(f), "operator", "secret", 4, "unitID", "1", "depth", "3");
    *seconds = now() - t0;
    const int ok = result != NULL;
    free(result);
    return ok;
}

static size_t discard(char *p, size_t s, size_t n, void *u)
{
    (void)p;
    (void)u;
    return s * n;
}

int main(int argc, char **argv)
{
    const int calls = argc > 1 ? atoi(argv[1]) : 2000;
    const int programCalls = argc > 2 ? atoi(argv[2]) : 100;
    FakeSoap *f = fakeSoapStart();
    if (!f || calls <= 0)
        return 1;
    char *answer = fakeSoapEnvelope("getUnitTree", "<Units><Unit ID=\"1\" Name=\"north\"/></Units>");
    fakeSoapAnswer(f, 200, answer);
    free(answer);
    const int most = calls > programCalls ? calls : programCalls;
    double *lib = calloc((size_t)most, sizeof *lib);
    double *peer = calloc((size_t)most, sizeof *peer);

    /* One call to learn the request's bytes, then the library and a plain libcurl POST of those
     * bytes (a new handle per call, as the library does) in turns whose order alternates. */
    int failed = 0;
    if (!soapCall(f, &lib[0]))
        ++failed;
    char *request = fakeSoapLastRequest(f);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    struct curl_slist *h = curl_slist_append(NULL, "Content-Type: text/xml; charset=utf-8");
    h = curl_slist_append(h, "SOAPAction: \"\"");
    for (int i = 0; i < calls; ++i) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (i % 2 == 0)) {
                if (!soapCall(f, &lib[i]))
                    ++failed;
                continue;
            }
            const double t0 = now();
            CURL *c = curl_easy_init();
            curl_easy_setopt(c, CURLOPT_URL, fakeSoapUrl(f));
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            if (curl_easy_perform(c) != CURLE_OK)
                ++failed;
            curl_easy_cleanup(c);
            peer[i] = now() - t0;
        }
    }
    const struct Spread libA = spreadOf(lib, calls), raw = spreadOf(peer, calls);
    curl_slist_free_all(h);

    /* And the curl program, process start included, in turns with as many library calls. */
    char file[64], cmd[512];
    snprintf(file, sizeof file, "/tmp/bench_tamsrel.%d.xml", (int)getpid());
    FILE *out = fopen(file, "wb");
    if (out) {
        fputs(request, out);
        fclose(out);
    }
    snprintf(cmd, sizeof cmd,
             "curl -s -o /dev/null -H 'Content-Type: text/xml; charset=utf-8' -H 'SOAPAction: \"\"' --data-binary @%s '%s'",
             file, fakeSoapUrl(f));
    int programRuns = 0;
    for (int i = 0; i < programCalls; ++i) {
        if (i % 2 == 1 && !soapCall(f, &lib[programRuns]))
            ++failed;
        const double t0 = now();
        if (system(cmd) != 0)
            break;
        peer[programRuns] = now() - t0;
        if (i % 2 == 0 && !soapCall(f, &lib[programRuns]))
            ++failed;
        ++programRuns;
    }
    const struct Spread libB = spreadOf(lib, programRuns), program = spreadOf(peer, programRuns);
    unlink(file);

    printf("one SOAP call against the fake service on loopback (request %zu bytes)\n", strlen(request));
    printf(" %d turns of the library and a plain libcurl POST of the same bytes, alternating which goes first:\n", calls);
    printSpread("buildData_soap", libA);
    printSpread("libcurl POST, same bytes", raw);
    printf("  ratio of medians tamsrel/libcurl %.2f\n", raw.median > 0 ? libA.median / raw.median : 0);
    if (programRuns) {
        printf(" %d turns of the library and the curl program (process start included), alternating:\n", programRuns);
        printSpread("buildData_soap", libB);
        printSpread("curl program", program);
        /* The library is far faster than a process start: both ways round, so neither prints 0.00. */
        printf("  ratio of medians tamsrel/curl program %.4f (the curl program takes %.1f times as long)\n",
               program.median > 0 ? libB.median / program.median : 0,
               libB.median > 0 ? program.median / libB.median : 0);
    }
    printf("  failures: %d\n", failed);
    {
        double load[3] = {-1, -1, -1};
        if (getloadavg(load, 3) < 0)
            load[0] = load[1] = load[2] = -1;
        printf("machine: %ld cores, load average %.2f %.2f %.2f\n", sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1],
               load[2]);
    }
    free(request);
    free(lib);
    free(peer);
    curl_global_cleanup();
    fakeSoapStop(f);
    return failed ? 1 : 0;
}
