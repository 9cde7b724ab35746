/*
 * Measures a full listing of one user's notes in wall time, processor time, calls and bytes.
 * login() has to succeed first, since pass() sends the user id and token it stored. pass() asks
 * for the amount, queues the list pages and starts threads that take tasks from one locked queue,
 * into which each page read puts the content tasks of its notes. The threads leave when the queue
 * is empty with no page open, or at their next take after a call has failed.
 */
#include "CFloorClient.h"

#include <httplib.h>

#include <sys/resource.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

// The calling thread's processor time: the pass's own threads are counted, not the rest of the
// process (a benchmark's window and its timers).
double threadCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // User and system time together: 1 s and 250000 us give 1250 ms.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

httplib::MultipartFormDataItems form(std::initializer_list<std::pair<const char *, std::string>> fields)
{
    httplib::MultipartFormDataItems items;
    for (const auto &[name, value] : fields)
        items.push_back({name, value, "", ""});
    return items;
}

struct Task
{
    enum class Kind { Page, Content, Batch } kind = Kind::Page;
    long long value = 0; // a page's offset or a note's id
    std::string ids; // a batch's note ids, separated by commas
};

constexpr int kBatchNotes = 50;

// The tasks still to send; a page being read may add contents, so the queue is only done when
// it is empty and no page is on its way.
class CTaskQueue
{
public:
    void push(const Task &task)
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(task);
        m_ready.notify_one();
    }
    bool take(Task *task)
    {
        std::unique_lock lock(m_mutex);
        // Once the workers run, only pageDone() adds tasks, so an empty queue with no page open is
        // final, while one with a page open means waiting. A failure also ends the wait, and the
        // tasks still queued are dropped.
        m_ready.wait(lock, [this] { return !m_tasks.empty() || m_pagesOpen == 0 || m_failed; });
        if (m_tasks.empty() || m_failed)
            return false;
        *task = m_tasks.front();
        m_tasks.pop_front();
        return true;
    }
    // Has to be called once for each page answered, even without ids: a page left open would keep
    // idle workers blocked. The contents are queued under the same lock that closes the page, so
    // no worker sees the end too early.
    void pageDone(const std::vector<long long> &contents, bool batched)
    {
        const std::lock_guard lock(m_mutex);
        for (const long long id : contents) {
            if (!batched) {
                m_tasks.push_back({Task::Kind::Content, id, {}});
                continue;
            }
            // Only the first id of a batch goes without a comma: 7, 8 and 9 become "7,8,9". A
            // batch carries over between pages, so at 10 notes a page five pages fill one of 50.
            m_batch += (m_batchSize++ ? "," : "") + std::to_string(id);
            if (m_batchSize == kBatchNotes)
                flushBatch();
        }
        // The last page sends what is left.
        if (--m_pagesOpen == 0 && m_batchSize > 0)
            flushBatch();
        m_ready.notify_all();
    }
    void fail()
    {
        const std::lock_guard lock(m_mutex);
        m_failed = true;
        m_ready.notify_all();
    }
    // Pages count as open from the start, so no worker leaves before they are read.
    void expectPages(int count) { m_pagesOpen = count; }
    bool failed()
    {
        const std::lock_guard lock(m_mutex);
        return m_failed;
    }

private:
    // The caller holds m_mutex, which one thread cannot lock twice.
    void flushBatch()
    {
        m_tasks.push_back({Task::Kind::Batch, 0, m_batch});
        m_batch.clear();
        m_batchSize = 0;
    }

    std::string m_batch;
    int m_batchSize = 0;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Task> m_tasks;
    int m_pagesOpen = 0;
    bool m_failed = false;
};

} // namespace

CFloorClient::CFloorClient(Options options)
    : m_options(std::move(options))
{
}

// A text search for the first "key": at whatever depth: {"result":0,"amount":120} gives 120 for
// amount. A value that is neither quoted nor made of digits and minus signs, such as true, gives
// an empty string.
std::string CFloorClient::valueOf(const std::string &json, const std::string &key)
{
    const std::string needle = '"' + key + "\":";
    const std::size_t at = json.find(needle);
    if (at == std::string::npos)
        return {};
    std::size_t begin = at + needle.size();
    if (begin < json.size() && json[begin] == '"') {
        const std::size_t end = json.find('"', begin + 1);
        return end == std::string::npos ? std::string() : json.substr(begin + 1, end - begin - 1);
    }
    std::size_t end = begin;
    while (end < json.size() && (std::isdigit(static_cast<unsigned char>(json[end])) || json[end] == '-'))
        ++end;
    return json.substr(begin, end - begin);
}

std::vector<long long> CFloorClient::noteIds(const std::string &json)
{
    // A note's object starts with its id and goes on with its type; an attachment's id is
    // followed by its file name.
    std::vector<long long> ids;
    const std::string needle = "{\"id\":";
    for (std::size_t at = json.find(needle); at != std::string::npos; at = json.find(needle, at + 1)) {
        char *end = nullptr;
        // strtoll leaves `end` just behind the digits, where the type has to follow:
        // {"id":42,"type":1 yields 42. Text that stops sooner than 8 characters later does not
        // match.
        const long long id = std::strtoll(json.c_str() + at + needle.size(), &end, 10);
        if (std::string_view(end).substr(0, 8) == ",\"type\":")
            ids.push_back(id);
    }
    return ids;
}

bool CFloorClient::login(const std::string &name, const std::string &password)
{
    httplib::Client client(m_options.host, m_options.port);
    const httplib::Result answer = client.Post("/remote/login",
                                               form({{"name", name}, {"pwd", password}, {"login_from", "bench"}}));
    if (!answer || answer->status != 200) {
        m_error = "login: no answer";
        return false;
    }
    m_userId = valueOf(answer->body, "user_id");
    m_token = valueOf(answer->body, "login_token");
    if (m_userId.empty() || m_token.empty() || valueOf(answer->body, "result") != "0") {
        m_error = "login refused: " + answer->body;
        return false;
    }
    return true;
}

CFloorClient::Figures CFloorClient::pass(Pass which) const
{
    Figures figures;
    const double cpuStart = threadCpuMs();
    const auto start = std::chrono::steady_clock::now();

    // Its connection is closed before the workers open theirs: an idle keep-alive connection
    // holds one of the server's threads.
    std::string amountBody;
    {
        httplib::Client first(m_options.host, m_options.port);
        first.set_tcp_nodelay(true);
        const httplib::Result amountAnswer = first.Post("/remote/get_amount_of_notes",
                                                        form({{"user_id", m_userId}, {"login_token", m_token}}));
        // The figures go back as they were made: zeros, and ok still false.
        if (!amountAnswer || valueOf(amountAnswer->body, "result") != "0")
            return figures;
        amountBody = amountAnswer->body;
    }
    const long long amount = std::atoll(valueOf(amountBody, "amount").c_str());
    const int pageSize = m_options.pageSize;

    CTaskQueue queue;
    // One page more than the amount needs: a short page ends the listing, as the client sees it.
    const long long pages = amount / pageSize + 1;
    // An amount of 95 in pages of 10 expects 10 pages; 100 expects 11, the last one empty. No lock
    // is needed, as no worker exists yet, but the count must be set before the first take(), which
    // would otherwise find no page open.
    queue.expectPages(int(pages));
    for (long long page = 0; page < pages; ++page)
        queue.push({Task::Kind::Page, page * pageSize, {}});

    std::mutex figuresMutex;
    double workersCpuMs = 0;
    // The amount call is counted here and its bytes below, since no worker sends it.
    int requests = 1;
    long long bytes = static_cast<long long>(amountBody.size());
    int notes = 0;
    const bool withContents = which != Pass::ListOnly;
    const bool batched = which == Pass::ListAndBatches;
    // Each worker has a client of its own and adds up in locals, merged once at the end, so the
    // workers do not contend for figuresMutex between requests.
    const auto work = [&] {
        httplib::Client client(m_options.host, m_options.port);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(60);
        int myRequests = 0;
        long long myBytes = 0;
        int myNotes = 0;
        Task task;
        while (queue.take(&task)) {
            const bool page = task.kind == Task::Kind::Page;
            const httplib::Result answer = [&] {
                if (page) {
                    return client.Post("/remote/get_note_list_by_offset", form({{"user_id", m_userId},
                                                                                {"login_token", m_token},
                                                                                {"offset", std::to_string(task.value)},
                                                                                {"number", std::to_string(pageSize)}}));
                }
                if (task.kind == Task::Kind::Batch) {
                    return client.Post("/remote/get_note_contents",
                                       form({{"user_id", m_userId}, {"login_token", m_token}, {"note_ids", task.ids}}));
                }
                return client.Post(
                    "/remote/get_note_content",
                    form({{"user_id", m_userId}, {"login_token", m_token}, {"note_id", std::to_string(task.value)}}));
            }();
            ++myRequests;
            // The missing answer is tested first, as there is nothing to dereference then. The
            // other workers finish the request they are in before they see the failure.
            if (!answer || answer->status != 200 || valueOf(answer->body, "result") != "0") {
                queue.fail();
                break;
            }
            myBytes += static_cast<long long>(answer->body.size());
            if (page) {
                std::vector<long long> ids = noteIds(answer->body);
                // Counted before the ids are dropped, so that ListOnly can be checked against the
                // amount too; its emptied list still closes the page.
                myNotes += int(ids.size());
                if (!withContents)
                    ids.clear();
                queue.pageDone(ids, batched);
            }
        }
        // A new thread's own time is the whole of its work.
        const double cpuMs = threadCpuMs();
        const std::lock_guard lock(figuresMutex);
        workersCpuMs += cpuMs;
        requests += myRequests;
        bytes += myBytes;
        notes += myNotes;
    };
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(m_options.inFlight));
    for (int i = 0; i < m_options.inFlight; ++i)
        workers.emplace_back(work);
    // The totals are read below without the lock, which is only right once every worker has ended.
    for (std::thread &worker : workers)
        worker.join();

    figures.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    figures.cpuMs = threadCpuMs() - cpuStart + workersCpuMs;
    figures.requests = requests;
    figures.answerBytes = bytes;
    figures.notes = notes;
    // A note added or removed during the pass can make the listed count differ from the amount,
    // and the pass is then not ok.
    figures.ok = !queue.failed() && notes == amount;
    return figures;
}
