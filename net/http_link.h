// NormalHttpLink: the one exchange with the seal server and the publishing
// server.
#ifndef OESQX_NET_HTTP_LINK_H
#define OESQX_NET_HTTP_LINK_H

// Posts `body` to url (a GET when body is null or empty), in the encoded
// envelope when g_blEncTransParam is set, and finds the data part of the
// reply. On success returns the reply (malloc'd; the caller frees it) with
// dataBegin at the first byte of the data part and dataEnd at the ':' that
// starts "::DataEnd". On failure returns null, after an error message box
// (the server's message when it sent one, else errorText) unless errorText
// is null.
char* NormalHttpLink(const char* url, const char* body, char*& dataBegin, char*& dataEnd,
                     const char* errorText);

#endif
