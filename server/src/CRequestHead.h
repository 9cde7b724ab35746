#pragma once

#include <cstddef>
#include <string>

// What the connection front needs to know of a request before a worker sees
// it: where its header block ends, how long its body is, and the few headers
// that decide how it is received. Everything else is left to the HTTP library.
class CRequestHead
{
public:
    enum class State { Incomplete, Complete, TooLarge, Malformed };

    struct Limits
    {
        std::size_t maxHeaderBytes = 64 * 1024;
        std::size_t maxHeaderLines = 100;
    };

    // Reads the head at the start of buffer. Header names that must not reach
    // the library (Range, and Expect once the front has answered it) are
    // renamed in place, so that the bytes keep their length.
    static CRequestHead parse(std::string *buffer, const Limits &limits);

    // Renames the Expect header after the front sent "100 Continue" itself.
    void dropExpect(std::string *buffer) const;
    // The parts of the multipart body that follows the head in buffer (0 for another body).
    std::size_t countParts(const std::string &buffer) const;

    State state = State::Incomplete;
    std::size_t headerEnd = 0; // offset of the first body byte
    unsigned long long contentLength = 0;
    bool chunked = false; // any Transfer-Encoding
    bool expectsContinue = false;
    std::string realIp; // X-Real-IP, for a connection from a trusted proxy
    std::string boundary; // of a multipart/form-data body
    std::string method; // of the request line, once it is complete
    std::string target;

private:
    std::size_t m_expectAt = std::string::npos;
};
