// A small pool of workers kept for the life of the process: starting threads
// per transform would cost more than many of the pieces they run.
#include "transforms/transform_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// hardware_concurrency may report 0 when unknown; the max keeps the count at least 1.
int cores() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }

std::atomic<int> thread_limit{0};  // 0: one per core

// True on a worker, and on a caller while its pieces run: calls from there stay on the thread.
thread_local bool inside_pieces = false;

// Runs one batch at a time. run publishes work, count and seats under mutex_, bumps generation_
// and wakes the workers. Each worker joins a generation at most once while seats remain, and every
// participant draws indices from next_ until they pass count_.
class Pool final {
 public:
  // Waiting workers see stop_ and return, so each join ends; this runs when the static in pool()
  // is destroyed at exit.
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // call_mutex_ stops a second caller from overwriting a running batch; the pool only grows, to
  // threads - 1 workers, since the caller also takes pieces.
  void run(int count, int threads, const std::function<void(int)>& work) {
    std::lock_guard<std::mutex> one_call(call_mutex_);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (static_cast<int>(threads_.size()) < threads - 1) threads_.emplace_back([this] { serve(); });
      work_ = &work;
      count_ = count;
      next_.store(0);
      seats_ = threads - 1;
      error_ = nullptr;
      ++generation_;
    }
    wake_.notify_all();
    take_pieces();
    std::unique_lock<std::mutex> lock(mutex_);
    seats_ = 0;  // workers not yet awake stay out of this call
    // Waiting on busy_, not next_, keeps work_ valid until every joined worker has left its piece.
    done_.wait(lock, [this] { return busy_ == 0; });
    work_ = nullptr;
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void take_pieces() {
    // fetch_add gives each index to exactly one participant; after a throw the loop goes on, so
    // every piece still runs, and only the first exception is kept.
    for (int k = next_.fetch_add(1); k < count_; k = next_.fetch_add(1)) {
      try {
        (*work_)(k);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = std::current_exception();
      }
    }
  }

  void serve() {
    inside_pieces = true;
    // seen is the generation this worker last joined, so a spurious wake never joins the same
    // batch twice.
    unsigned seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || (generation_ != seen && seats_ > 0); });
      if (stop_) return;
      seen = generation_;
      --seats_;
      ++busy_;
      lock.unlock();
      take_pieces();
      lock.lock();
      if (--busy_ == 0) done_.notify_all();
    }
  }

  std::mutex call_mutex_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  const std::function<void(int)>* work_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int seats_ = 0;
  int busy_ = 0;
  unsigned generation_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void set_transform_thread_limit(int threads) { thread_limit.store(threads > 0 ? threads : 0); }

int transform_thread_limit() {
  const int limit = thread_limit.load();
  return limit > 0 ? limit : cores();
}

// Limit 8 and count 3 give 3 threads (the caller and 2 workers); count 1, a limit of 1, or a call
// from inside a piece runs inline in order.
void parallel_for(int count, const std::function<void(int)>& work) {
  const int threads = std::min(transform_thread_limit(), count);
  if (threads <= 1 || inside_pieces) {
    for (int k = 0; k < count; ++k) work(k);
    return;
  }
  // Marking the caller keeps nested calls from its own pieces inline; both exits clear the flag.
  inside_pieces = true;
  try {
    pool().run(count, threads, work);
  } catch (...) {
    inside_pieces = false;
    throw;
  }
  inside_pieces = false;
}

void parallel_blocks(std::size_t count, std::size_t block,
                     const std::function<void(std::size_t first, std::size_t end)>& work) {
  if (count == 0) return;
  block = std::max<std::size_t>(block, 1);
  // Ceiling division: count 10 and block 4 give 3 pieces, [0,4), [4,8) and [8,10).
  const std::size_t pieces = (count + block - 1) / block;
  if (pieces == 1) {
    work(0, count);
    return;
  }
  parallel_for(static_cast<int>(pieces), [&](int k) {
    const std::size_t first = static_cast<std::size_t>(k) * block;
    work(first, std::min(count, first + block));
  });
}
