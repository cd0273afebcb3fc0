#ifndef TAMSREL_H
#define TAMSREL_H

/*
 * Tamsrel: one authenticated SOAP 1.1 call to the management web service.
 *
 * Texts are zero-terminated UTF-8. The library keeps the last endpoint, account and password it was
 * given; the calls may come from several threads at once.
 */

#if defined(TAMSREL_BUILDING)
#define TAMSREL_EXPORT __attribute__((visibility("default")))
#else
#define TAMSREL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Stores the endpoint URL (for example "http://host:8080/KV310WebService/IKv310"), the account name
 * and the password. A null pointer stores an empty text. buildData_soap replaces all three with its
 * own arguments.
 */
TAMSREL_EXPORT void setWebServer(const char *url, const char *userName, const char *password);

/*
 * Posts one SOAP request to `url`: the header element TAuthHeader (namespace "urn:untAuthHeader")
 * carries UserName and Password; the body holds the element `method` with one child element per
 * name/text pair of the `count` texts that follow (name, text, name, text, ...). The list ends after
 * `count` texts or at the first empty one; a name left without its text becomes an empty element.
 *
 * On success `*result` receives a new buffer holding the text of the answer's result element (the
 * first child of the body's first element), terminated by a zero. The buffer comes from malloc: the
 * caller releases it with free().
 *
 * On any failure `*result` is left untouched: an endpoint that cannot be reached, an HTTP status
 * other than 2xx, a SOAP Fault, an answer without a result element, a method or element name that is
 * not an XML name, or a text that is not valid UTF-8 or holds characters XML cannot carry.
 */
TAMSREL_EXPORT void buildData_soap(char **result, const char *method, const char *url, const char *userName,
                                   const char *password, int count, ...);

#ifdef __cplusplus
}
#endif

#endif
