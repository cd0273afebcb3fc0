/* Per-call time of buildData_soap against the fake management service on loopback, beside the
 * floor of the same exchange: a plain libcurl POST of the very request the library sent (a new
 * handle per call, as the library does), and the curl program posting it. Prints the medians and
 * the ratios.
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

static double median(double *v, int n)
{
    qsort(v, (size_t)n, sizeof *v, byValue);
    return n ? v[n / 2] : 0;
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
    double *t = calloc((size_t)calls, sizeof *t);

    int failed = 0;
    for (int i = 0; i < calls; ++i) {
        char *result = NULL;
        const double t0 = now();
        buildData_soap(&result, "getUnitTree", fakeSoapUrl(f), "operator", "secret", 4, "unitID", "1", "depth", "3");
        t[i] = now() - t0;
        if (!result)
            ++failed;
        free(result);
    }
    const double lib = median(t, calls);

    /* The same bytes through libcurl alone. */
    char *request = fakeSoapLastRequest(f);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    struct curl_slist *h = curl_slist_append(NULL, "Content-Type: text/xml; charset=utf-8");
    h = curl_slist_append(h, "SOAPAction: \"\"");
    for (int i = 0; i < calls; ++i) {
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
        t[i] = now() - t0;
    }
    const double raw = median(t, calls);
    curl_slist_free_all(h);

    /* And the curl program, process start included. */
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
        const double t0 = now();
        if (system(cmd) != 0)
            break;
        t[programRuns++] = now() - t0;
    }
    const double program = programRuns ? median(t, programRuns) : 0;
    unlink(file);

    printf("one SOAP call against the fake service on loopback, median of %d calls (request %zu bytes)\n", calls,
           strlen(request));
    printf("  buildData_soap:         %8.1f us\n", lib * 1e6);
    printf("  libcurl POST, same bytes: %6.1f us   ratio tamsrel/libcurl %.2f\n", raw * 1e6, raw > 0 ? lib / raw : 0);
    if (programRuns)
        printf("  curl program (%d runs):  %7.1f us   ratio tamsrel/curl %.2f\n", programRuns, program * 1e6, lib / program);
    printf("  failures: %d\n", failed);
    free(request);
    free(t);
    curl_global_cleanup();
    fakeSoapStop(f);
    return failed ? 1 : 0;
}
