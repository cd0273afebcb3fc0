#ifndef FAKESOAPSERVICE_H
#define FAKESOAPSERVICE_H

/* A small HTTP peer on a free loopback port that plays the management web service for the SOAP
 * library's tests and benchmark: it keeps the body of the last request it received and answers
 * every request with the status and body it was given, or, in echo mode, with a SOAP answer whose
 * result is the UserName text of the request. Plain C and POSIX threads. */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FakeSoap FakeSoap;

FakeSoap *fakeSoapStart(void);
void fakeSoapStop(FakeSoap *f);
unsigned short fakeSoapPort(const FakeSoap *f);
/* The endpoint URL of the service ("http://127.0.0.1:<port>/KV310WebService/IKv310"), owned by f. */
const char *fakeSoapUrl(const FakeSoap *f);
/* Answers the next requests with this status and body (copied). */
void fakeSoapAnswer(FakeSoap *f, int status, const char *body);
/* Answers with the request's own UserName text as the result. */
void fakeSoapEcho(FakeSoap *f);
/* A malloc'd copy of the last request's body (the caller frees it); NULL before the first. */
char *fakeSoapLastRequest(FakeSoap *f);
/* The value of the last request's header (name compared without case); malloc'd, NULL when absent. */
char *fakeSoapLastHeader(FakeSoap *f, const char *name);
int fakeSoapRequestCount(FakeSoap *f);

/* A SOAP 1.1 answer of the method "<method>Response" whose result element holds text (escaped);
 * malloc'd. */
char *fakeSoapEnvelope(const char *method, const char *text);

#ifdef __cplusplus
}
#endif

#endif
