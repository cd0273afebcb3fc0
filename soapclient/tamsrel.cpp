// Tamsrel: one SOAP 1.1 request with an authentication header, posted with libcurl; the request is
// built and the answer read with libxml2, so the XML on the wire is always well formed whatever the
// caller passes, and nothing of the answer is taken unless it is a proper SOAP envelope.

#include "tamsrel.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char kSoapEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kAuthHeaderName[] = "TAuthHeader";
const char kAuthHeaderNs[] = "urn:untAuthHeader";
// The namespace the management web service expects for its operations; the editor's own SOAP
// client uses the same text as the default of its method-namespace setting.
const char kMethodNs[] = "http://127.0.0.1:8080/KV310/";

// An answer larger than this is no answer of the management service.
const size_t kMaxAnswer = 16u << 20;
const long kConnectTimeoutS = 10;
const long kTimeoutS = 30;

// The stored endpoint and account. Written by setWebServer and by every request; each request reads
// them once into its own copy, so concurrent callers never see half of another's values.
struct Stored
{
    std::mutex lock;
    std::string url, user, password;
};

Stored &stored()
{
    static Stored s;
    return s;
}

std::string text(const char *s)
{
    return s ? std::string(s) : std::string();
}

void store(const char *url, const char *user, const char *password)
{
    Stored &s = stored();
    std::lock_guard<std::mutex> g(s.lock);
    s.url = text(url);
    s.user = text(user);
    s.password = text(password);
}

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        xmlInitParser();
    });
}

// Text that XML 1.0 can carry: valid UTF-8 without the control characters it forbids.
bool xmlText(const std::string &t)
{
    if (!xmlCheckUTF8(reinterpret_cast<const xmlChar *>(t.c_str())))
        return false;
    for (unsigned char c : t) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

bool xmlName(const std::string &n)
{
    return !n.empty() && xmlText(n) && xmlValidateName(reinterpret_cast<const xmlChar *>(n.c_str()), 0) == 0;
}

const xmlChar *x(const char *s)
{
    return reinterpret_cast<const xmlChar *>(s);
}

struct DocFree
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// The request; empty when a name or text cannot be written as XML.
std::string buildRequest(const std::string &method, const std::string &user, const std::string &password,
                         const std::vector<std::string> &texts)
{
    if (!xmlName(method) || !xmlText(user) || !xmlText(password))
        return std::string();
    Doc doc(xmlNewDoc(x("1.0")));
    if (!doc)
        return std::string();
    xmlNode *env = xmlNewDocNode(doc.get(), nullptr, x("Envelope"), nullptr);
    if (!env)
        return std::string();
    xmlDocSetRootElement(doc.get(), env);
    xmlNs *soap = xmlNewNs(env, x(kSoapEnvelopeNs), x("SOAP-ENV"));
    xmlSetNs(env, soap);

    xmlNode *header = xmlNewChild(env, soap, x("Header"), nullptr);
    xmlNode *auth = header ? xmlNewChild(header, nullptr, x(kAuthHeaderName), nullptr) : nullptr;
    if (!auth)
        return std::string();
    xmlSetNs(auth, xmlNewNs(auth, x(kAuthHeaderNs), nullptr));
    xmlSetNsProp(auth, soap, x("mustUnderstand"), x("0"));
    // Children without a prefix of their own sit in their parent's default namespace.
    if (!xmlNewTextChild(auth, auth->ns, x("UserName"), x(user.c_str()))
        || !xmlNewTextChild(auth, auth->ns, x("Password"), x(password.c_str())))
        return std::string();

    xmlNode *body = xmlNewChild(env, soap, x("Body"), nullptr);
    xmlNode *call = body ? xmlNewChild(body, nullptr, x(method.c_str()), nullptr) : nullptr;
    if (!call)
        return std::string();
    xmlSetNs(call, xmlNewNs(call, x(kMethodNs), nullptr));
    // Name, text, name, text...: a name left without its text is an empty element.
    for (size_t i = 0; i < texts.size(); i += 2) {
        const std::string &name = texts[i];
        const std::string value = i + 1 < texts.size() ? texts[i + 1] : std::string();
        if (!xmlName(name) || !xmlText(value))
            return std::string();
        if (!xmlNewTextChild(call, call->ns, x(name.c_str()), x(value.c_str())))
            return std::string();
    }

    xmlChar *out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &out, &size, "UTF-8");
    if (!out)
        return std::string();
    std::string request(reinterpret_cast<const char *>(out), static_cast<size_t>(size));
    xmlFree(out);
    return request;
}

size_t collect(char *data, size_t size, size_t n, void *user)
{
    auto *answer = static_cast<std::string *>(user);
    const size_t bytes = size * n;
    if (answer->size() + bytes > kMaxAnswer)
        return 0; // ends the transfer with an error
    answer->append(data, bytes);
    return bytes;
}

// Posts the request; true with the answer's bytes when the exchange ended with a 2xx status.
bool post(const std::string &url, const std::string &request, std::string &answer)
{
    CURL *c = curl_easy_init();
    if (!c)
        return false;
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: \"\"");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, kTimeoutS);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return rc == CURLE_OK && status >= 200 && status < 300;
}

xmlNode *firstElement(xmlNode *n)
{
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE)
            return n;
    }
    return nullptr;
}

bool isSoap(const xmlNode *n, const char *name)
{
    return n && n->ns && std::strcmp(reinterpret_cast<const char *>(n->ns->href), kSoapEnvelopeNs) == 0
           && std::strcmp(reinterpret_cast<const char *>(n->name), name) == 0;
}

// The text of the result element: the first child of the body's first element. False for anything
// that is not a SOAP envelope with such an element, and for a Fault.
bool readResult(const std::string &answer, std::string &result)
{
    if (answer.empty() || answer.size() > static_cast<size_t>(INT32_MAX))
        return false;
    // No network access, no entity expansion, no DTD loading: the answer is data, nothing more.
    Doc doc(xmlReadMemory(answer.data(), static_cast<int>(answer.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return false;
    xmlNode *env = xmlDocGetRootElement(doc.get());
    if (!isSoap(env, "Envelope"))
        return false;
    xmlNode *body = nullptr;
    for (xmlNode *n = firstElement(env->children); n; n = firstElement(n->next)) {
        if (isSoap(n, "Body")) {
            body = n;
            break;
        }
    }
    xmlNode *response = body ? firstElement(body->children) : nullptr;
    if (!response || isSoap(response, "Fault"))
        return false;
    xmlNode *element = firstElement(response->children);
    if (!element)
        return false;
    xmlChar *content = xmlNodeGetContent(element);
    result = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return true;
}

} // namespace

extern "C" {

TAMSREL_EXPORT void setWebServer(const char *url, const char *userName, const char *password)
{
    try {
        store(url, userName, password);
    } catch (...) {
    }
}

TAMSREL_EXPORT void buildData_soap(char **result, const char *method, const char *url, const char *userName,
                                   const char *password, int count, ...)
{
    std::vector<std::string> texts;
    va_list args;
    va_start(args, count);
    try {
        for (int i = 0; i < count; ++i) {
            const char *t = va_arg(args, const char *);
            if (!t || !*t)
                break;
            texts.emplace_back(t);
        }
    } catch (...) {
        va_end(args);
        return;
    }
    va_end(args);

    try {
        // Stored and taken back in one step: another caller's values never slip in between.
        std::string endpoint = text(url), user = text(userName), pwd = text(password);
        {
            Stored &s = stored();
            std::lock_guard<std::mutex> g(s.lock);
            s.url = endpoint;
            s.user = user;
            s.password = pwd;
        }
        if (!result)
            return;
        initOnce();
        const std::string request = buildRequest(text(method), user, pwd, texts);
        if (request.empty())
            return;
        std::string answer, value;
        if (!post(endpoint, request, answer) || !readResult(answer, value))
            return;
        char *buffer = static_cast<char *>(std::malloc(value.size() + 1));
        if (!buffer)
            return;
        std::memcpy(buffer, value.c_str(), value.size() + 1);
        *result = buffer;
    } catch (...) {
        // Lack of memory inside the standard library: a failure like any other, never an abort.
    }
}

} // extern "C"
