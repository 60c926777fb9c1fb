// Listens for tally as the tally file says: TSL datagrams, TSL 5.0 streams
// and the mixer's TCP interface, all on one thread of its own with POSIX
// sockets and poll. It only writes TallyState; nothing waits for it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tally/tallyfile.h"
#include "tally/tallystate.h"

namespace kdx {

// How long things may take; the tests shorten them.
struct TallyTiming {
    int silenceMs = 30000;      // a source that said something, then nothing this long: reported
    int retryMs = 2000;         // between attempts to reach the mixer or open a socket
    int connectMs = 3000;       // a connect still pending this long is given up
    int errorRepeatMs = 60000;  // one report per kind of fault and source in this time
};

class TallyReceiver {
public:
    TallyReceiver(TallyState& state, const TallyFile& file, TallyTiming timing = TallyTiming());
    ~TallyReceiver();
    TallyReceiver(const TallyReceiver&) = delete;
    TallyReceiver& operator=(const TallyReceiver&) = delete;

    // Messages used and messages ignored so far (for the tests and the bench).
    std::size_t used() const { return used_.load(); }
    std::size_t ignored() const { return ignored_.load(); }

private:
    struct Source;
    struct Client;
    void run();
    void open(Source& s);
    void closeSource(Source& s, const std::string& why);
    void connected(Source& s);
    void readDatagrams(Source& s);
    void acceptClients(Source& s);
    bool readStream(Source& s, Client& c);
    void heard(Source& s);
    // Prints "kdx: LABEL: text" unless the same key was reported within
    // errorRepeatMs.
    void reportOnce(Source& s, int key, const std::string& text);
    // A message (or sender) not used: counted and reported as above.
    void ignore(Source& s, int key, const std::string& text);
    bool allowed(const sockaddr_storage& peer) const;
    int pollTimeoutMs() const;

    TallyState& state_;
    TallyTiming timing_;
    std::vector<sockaddr_storage> from_;
    std::vector<std::unique_ptr<Source>> sources_;
    int wake_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> used_{0};
    std::atomic<std::size_t> ignored_{0};
    std::thread loop_;
};

}  // namespace kdx
