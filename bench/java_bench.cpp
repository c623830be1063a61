// The whole user area through the Java class, in a JVM this binary starts,
// beside the same read through the bridge's C++ operation (BM_Bridge_QReadEx):
// what the JVM's call into the native method and the JNI frame cost.
#include <jni.h>

#include <benchmark/benchmark.h>

#include <string>

#include "bench_key.h"
#include "ratio.h"

namespace {

// The emulated key's factory write password; reads accept it too.
constexpr const char* kPasswordHigh = "33333333";
constexpr const char* kPasswordLow = "44444444";
constexpr int kUserAreaSize = 496;
constexpr int kReadExchanges = 2;  // pieces of 252

struct JavaQReadEx {
    JNIEnv* env = nullptr;
    jclass cls = nullptr;
    jmethodID method = nullptr;
};

// One JVM for the process, with the class and the shipped library of the
// build tree.
const JavaQReadEx* StartJava() {
    static const JavaQReadEx java = [] {
        JavaQReadEx started;
        std::string class_path = std::string("-Djava.class.path=") + K5_JPLENOX_JAR;
        std::string library_path = std::string("-Djava.library.path=") + K5_JPLENOX_DIR;
        JavaVMOption options[] = {{class_path.data(), nullptr}, {library_path.data(), nullptr},
                                  {const_cast<char*>("-Xrs"), nullptr}};
        JavaVMInitArgs args{JNI_VERSION_10, 3, options, JNI_FALSE};
        JavaVM* vm = nullptr;
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&started.env), &args) != JNI_OK) return started;
        started.cls = started.env->FindClass("com/vantoria/jplenox");
        if (started.cls != nullptr) {
            started.method = started.env->GetStaticMethodID(
                started.cls, "QReadEx", "(IILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)I");
        }
        return started;
    }();
    return java.method != nullptr ? &java : nullptr;
}

void BM_Java_QReadEx(benchmark::State& state) {
    const std::string path = k5bench::FirstKeyPath();
    const JavaQReadEx* java = StartJava();
    if (java == nullptr) {
        state.SkipWithError("no JVM or no class com.vantoria.jplenox");
        return;
    }
    JNIEnv* env = java->env;
    const jstring high = env->NewStringUTF(kPasswordHigh), low = env->NewStringUTF(kPasswordLow),
                  device = env->NewStringUTF(path.c_str());
    for (auto _ : state) {
        if (env->CallStaticIntMethod(java->cls, java->method, 0, kUserAreaSize, high, low, device) != ErrNone) {
            state.SkipWithError("read failed");
            break;
        }
    }
    k5bench::CountExchanges(state, kReadExchanges);
}
BENCHMARK(BM_Java_QReadEx)->UseRealTime();
K5_BENCH_RATIO(BM_Java_QReadEx, BM_Bridge_QReadEx);

}  // namespace
