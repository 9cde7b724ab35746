#pragma once

#include <string>
#include <vector>

// The protocol's floor on a mirelo-server: the calls a full pass makes, sent by plain C++ on the
// HTTP library the server uses, with up to `inFlight` requests on their way over as many
// keep-alive connections, and nothing done with the answers beyond finding the ids they name.
// It holds no Qt object, so its figures carry none of the client's network stack.
class CFloorClient
{
public:
    struct Options
    {
        std::string host = "127.0.0.1";
        int port = 0;
        int inFlight = 8;
        int pageSize = 10;
    };
    // ListAndBatches asks for the contents with get_note_contents, up to 50 notes a call.
    enum class Pass { ListOnly, ListAndContents, ListAndBatches };
    struct Figures
    {
        double ms = 0;
        double cpuMs = 0; // the processor time of the pass's threads
        int requests = 0;
        long long answerBytes = 0;
        int notes = 0;
        bool ok = false;
    };

    explicit CFloorClient(Options options);

    // Not timed: the passes below run in the session it opens.
    bool login(const std::string &name, const std::string &password);
    // The amount, every list page (all asked for at once, the amount being known) and, for a
    // full pass, the content of every listed note as soon as its page arrives.
    Figures pass(Pass which) const;

    const std::string &error() const { return m_error; }

    // The value of "key" in a JSON answer (a number or a string without escapes); empty if absent.
    static std::string valueOf(const std::string &json, const std::string &key);
    // The ids of the notes in a list page's answer (not those of their attachments).
    static std::vector<long long> noteIds(const std::string &json);

private:
    Options m_options;
    std::string m_userId;
    std::string m_token;
    std::string m_error;
};
