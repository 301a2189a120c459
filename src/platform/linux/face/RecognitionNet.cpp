/*
 * Computes face prints with a dlib residual network and builds that network's file from
 * TensorFlow.js weights. `load` reads the file once, which proves it valid and puts the first
 * network in a pool. `compute` takes a network from the pool, or reads another when none is idle,
 * runs it without holding the lock and gives it back, so the pool grows with the number of
 * concurrent callers. `convertTfjs` uses a network of its own: it sizes the tensors with a dummy
 * pass, copies the weights in by position and moves the finished file into place.
 */
#include "platform/linux/face/RecognitionNet.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include <dlib/dnn.h>

#include "platform/linux/face/TfjsWeights.h"

extern "C" void openblas_set_num_threads(int threads);

namespace ojovela::linux_platform {

namespace {

// Each print is computed on the calling camera queue; OpenBLAS's own worker threads would only
// compete with the other queue and the interface for the machine's few cores (and they spin
// while they wait). On one thread a print takes about 14 ms.
void useOneBlasThread() {
    static std::once_flag once;
    // The setting holds for the whole process, so other users of OpenBLAS in it are limited too.
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

// The network of dlib's face-recognition example, so that the file it writes is an ordinary
// dlib network file.
using namespace dlib;

// Adds the block's output to the block's input, which tag1 remembers. The stride of 1 keeps both
// the same size.
template <template <int, template <typename> class, int, typename> class block, int N,
          template <typename> class BN, typename SUBNET>
using residual = add_prev1<block<N, BN, 1, tag1<SUBNET>>>;

// The halving form: tag2 remembers the output of the stride-2 block, skip1 goes back to the
// block's input, and average pooling halves that input before the two are added. Where channels or
// sizes differ, as from 32 to 64 filters, add_prev2 treats the missing values as zeros.
template <template <int, template <typename> class, int, typename> class block, int N,
          template <typename> class BN, typename SUBNET>
using residual_down = add_prev2<avg_pool<2, 2, 2, 2, skip1<tag2<block<N, BN, 2, tag1<SUBNET>>>>>>;

// Reads from the inside out: SUBNET is the input, and the inner convolution, which runs first, is
// the one that takes the stride.
template <int N, template <typename> class BN, int stride, typename SUBNET>
using block = BN<con<N, 3, 3, 1, 1, relu<BN<con<N, 3, 3, stride, stride, SUBNET>>>>>;

template <int N, typename SUBNET>
using ares = relu<residual<block, N, affine, SUBNET>>;
template <int N, typename SUBNET>
using ares_down = relu<residual_down<block, N, affine, SUBNET>>;

// The levels are numbered from the output, so alevel4 is the first to see the picture. Inside a
// level the innermost block runs first, which puts the downsampling ahead of the plain blocks.
// These types decide what `deserialize` accepts: changing one makes existing network files
// unreadable.
template <typename SUBNET>
using alevel0 = ares_down<256, SUBNET>;
template <typename SUBNET>
using alevel1 = ares<256, ares<256, ares_down<256, SUBNET>>>;
template <typename SUBNET>
using alevel2 = ares<128, ares<128, ares_down<128, SUBNET>>>;
template <typename SUBNET>
using alevel3 = ares<64, ares<64, ares<64, ares_down<64, SUBNET>>>>;
template <typename SUBNET>
using alevel4 = ares<32, ares<32, ares<32, SUBNET>>>;

using anet_type = loss_metric<fc_no_bias<
    128, avg_pool_everything<alevel0<alevel1<alevel2<alevel3<alevel4<max_pool<
             3, 3, 2, 2, relu<affine<con<32, 7, 7, 2, 2, input_rgb_image_sized<150>>>>>>>>>>>>>;

// Collects the layers that carry weights, from the output towards the input.
struct WeightedLayers {
    // The pointers lead into the visited network, so an entry is valid only while that network
    // lives and its layers are not replaced.
    struct Entry {
        enum Kind { conv, scale, dense } kind;
        tensor* params = nullptr;   // conv and dense: the whole parameter tensor
        affine_* affine = nullptr;  // scale
        long filters = 0, inputs = 0, rows = 0, cols = 0;
    };
    // Held by pointer so that the const call operators can append to the caller's list.
    std::vector<Entry>* entries;

    template <long N, long R, long C, int SY, int SX, int PY, int PX>
    void operator()(con_<N, R, C, SY, SX, PY, PX>& layer) const {
        Entry e{Entry::conv};
        e.params = &layer.get_layer_params();
        e.filters = layer.num_filters();
        e.rows = R;
        e.cols = C;
        entries->push_back(e);
    }
    void operator()(affine_& layer) const {
        Entry e{Entry::scale};
        e.affine = &layer;
        entries->push_back(e);
    }
    template <unsigned long N, fc_bias_mode M>
    void operator()(fc_<N, M>& layer) const {
        Entry e{Entry::dense};
        e.params = &layer.get_layer_params();
        e.filters = static_cast<long>(layer.get_num_outputs());
        entries->push_back(e);
    }
    // Takes the layers without weights to copy, such as relu and pooling. Overload resolution
    // prefers the more specific operators above.
    template <typename Other>
    void operator()(Other&) const {}
};

std::vector<WeightedLayers::Entry> weightedLayers(anet_type& net) {
    std::vector<WeightedLayers::Entry> entries;
    visit_computational_layers(net, WeightedLayers{&entries});
    // From here a convolution and its scale layer alternate and the dense layer is last:
    // `convertTfjs` relies on finding pair i at 2i and 2i + 1.
    std::reverse(entries.begin(), entries.end());  // input first
    return entries;
}

// face-api's names for the weighted layers, in the order the input meets them.
std::vector<std::string> tfjsConvNames() {
    std::vector<std::string> names{"conv32_down"};
    auto residual = [&](const std::string& block) {
        names.push_back(block + "/conv1");
        names.push_back(block + "/conv2");
    };
    for (const char* block : {"conv32_1", "conv32_2", "conv32_3", "conv64_down", "conv64_1",
                              "conv64_2", "conv64_3", "conv128_down", "conv128_1", "conv128_2",
                              "conv256_down", "conv256_1", "conv256_2", "conv256_down_out"}) {
        residual(block);
    }
    return names;
}

}  // namespace

namespace {

// Null covers a file that cannot be opened as well as one that holds something else, for which
// dlib's `deserialize` throws.
std::unique_ptr<anet_type> readNet(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    auto net = std::make_unique<anet_type>();
    try {
        deserialize(*net, in);
    } catch (const std::exception&) {
        return nullptr;
    }
    return net;
}

}  // namespace

struct RecognitionNet::Impl {
    std::filesystem::path file;
    std::mutex mutex;  // guards `idle`
    std::vector<std::unique_ptr<anet_type>> idle;

    std::unique_ptr<anet_type> take() {
        {
            // The lock ends with this inner scope, so a slow read of the file below does not hold
            // up callers that return a network.
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                auto net = std::move(idle.back());
                idle.pop_back();
                return net;
            }
        }
        // Forward passes keep their outputs inside the network, so each concurrent caller
        // needs its own; a rare second one reads the file again rather than every process
        // keeping an idle copy (about 22 MB).
        return readNet(file);
    }
    void give(std::unique_ptr<anet_type> net) {
        std::lock_guard lock(mutex);
        idle.push_back(std::move(net));
    }
};

RecognitionNet::RecognitionNet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RecognitionNet::~RecognitionNet() = default;

std::unique_ptr<RecognitionNet> RecognitionNet::load(const std::filesystem::path& file,
                                                     std::string& error) {
    useOneBlasThread();
    std::error_code ec;
    // Checked apart from reading only to give a missing file its own message.
    if (!std::filesystem::exists(file, ec)) {
        error = "no existe " + file.string();
        return nullptr;
    }
    auto net = readNet(file);
    if (!net) {
        error = file.filename().string() + " no es una red de reconocimiento válida";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->idle.push_back(std::move(net));
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<RecognitionNet>(new RecognitionNet(std::move(impl)));
}

std::vector<float> RecognitionNet::compute(const matrix<rgb_pixel>& chip) {
    if (chip.nr() != chipSize || chip.nc() != chipSize) return {};
    auto net = impl_->take();
    // Happens when the pool was empty and the file could no longer be read. The caller gets an
    // empty print, as for a chip of the wrong size.
    if (!net) return {};
    std::vector<float> print;
    try {
        // The result is copied out before `give`, after which another thread may run the network
        // and overwrite its outputs.
        const matrix<float, 0, 1> out = (*net)(chip);
        print.assign(out.begin(), out.end());
    } catch (const std::exception&) {
        print.clear();
    }
    // Also reached when the pass threw a std::exception, so the network returns to the pool.
    impl_->give(std::move(net));
    return print;
}

std::string RecognitionNet::convertTfjs(const std::filesystem::path& manifest,
                                        const std::filesystem::path& output, double inputDivisor) {
    useOneBlasThread();
    std::string error;
    auto weights = TfjsWeights::read(manifest, error);
    if (!weights) return error;

    anet_type net;
    // Scale layers default to one factor per value; these weights have one per channel. The
    // mode must be set before the first forward pass sizes the parameters.
    visit_computational_layers(net, [](auto& layer) {
        if constexpr (std::is_same_v<std::decay_t<decltype(layer)>, affine_>) {
            layer = affine_(CONV_MODE);
        }
    });
    // Only the chip's size matters here; its pixels are not set and the output is dropped.
    net(matrix<rgb_pixel>(chipSize, chipSize));  // sizes every parameter tensor

    auto entries = weightedLayers(net);
    const auto names = tfjsConvNames();
    // 29 names call for 29 · 2 + 1 = 59 layers. This also keeps the indices 2i and 2i + 1 below
    // within range.
    if (entries.size() != names.size() * 2 + 1) return "la red no tiene la forma esperada";

    auto tensorNamed = [&](const std::string& name) -> const TfjsTensor* {
        auto it = weights->tensors.find(name);
        return it == weights->tensors.end() ? nullptr : &it->second;
    };

    for (std::size_t i = 0; i < names.size(); ++i) {
        auto& conv = entries[2 * i];
        auto& scale = entries[2 * i + 1];
        const auto* filters = tensorNamed(names[i] + "/conv/filters");
        const auto* bias = tensorNamed(names[i] + "/conv/bias");
        const auto* gamma = tensorNamed(names[i] + "/scale/weights");
        const auto* beta = tensorNamed(names[i] + "/scale/biases");
        if (!filters || !bias || !gamma || !beta) return names[i] + ": faltan pesos";
        if (conv.kind != WeightedLayers::Entry::conv || scale.kind != WeightedLayers::Entry::scale)
            return names[i] + ": la red no tiene la forma esperada";

        // tfjs filters are [rows][cols][inputs][outputs]; dlib's are [outputs][inputs][rows]
        // [cols], followed by one bias per output.
        if (filters->shape.size() != 4) return names[i] + ": filtros mal formados";
        const long rows = filters->shape[0], cols = filters->shape[1];
        const long inputs = filters->shape[2], outputs = filters->shape[3];
        // `filters->values` has exactly this many elements, because `TfjsWeights::parse` sizes it
        // from the same shape. The copy loop depends on that.
        const long count = rows * cols * inputs * outputs;
        // The parameter count also checks `inputs`, which the entry does not record. First
        // convolution: 7 · 7 · 3 · 32 = 4704 weights plus 32 biases, 4736 in all.
        if (rows != conv.rows || cols != conv.cols || outputs != conv.filters ||
            static_cast<long>(conv.params->size()) != count + outputs ||
            static_cast<long>(bias->values.size()) != outputs ||
            static_cast<long>(gamma->values.size()) != outputs ||
            static_cast<long>(beta->values.size()) != outputs ||
            static_cast<long>(scale.affine->get_gamma().size()) != outputs)
            return names[i] + ": tamaños distintos de los de la red";

        // The first convolution sees the pixels; fold in a divisor other than dlib's 256.
        const float inputFactor = i == 0 ? static_cast<float>(256.0 / inputDivisor) : 1.0f;
        // For a divisor of 255 the factor is 256 / 255 ≈ 1.0039, which turns dlib's (x − mean) /
        // 256 into (x − mean) / 255. The biases are copied without it, as they are added after the
        // product.
        float* p = conv.params->host();
        // In the first convolution, output 1 with input, row and column 0 goes to p[(1 · 3) · 7 ·
        // 7] = p[147] and comes from values[1].
        for (long o = 0; o < outputs; ++o)
            for (long k = 0; k < inputs; ++k)
                for (long r = 0; r < rows; ++r)
                    for (long c = 0; c < cols; ++c)
                        p[((o * inputs + k) * rows + r) * cols + c] =
                            filters->values[((r * cols + c) * inputs + k) * outputs + o] *
                            inputFactor;
        std::copy(bias->values.begin(), bias->values.end(), p + count);
        std::copy(gamma->values.begin(), gamma->values.end(), scale.affine->get_gamma().host());
        std::copy(beta->values.begin(), beta->values.end(), scale.affine->get_beta().host());
    }

    // This layer has no bias, so its tensor is just the matrix of 256 inputs by 128 outputs, 32768
    // values.
    auto& dense = entries.back();
    const auto* fc = tensorNamed("fc");
    if (!fc || dense.kind != WeightedLayers::Entry::dense) return "fc: faltan pesos";
    // Both store the matrix as [inputs][outputs].
    if (fc->values.size() != dense.params->size()) return "fc: tamaños distintos de los de la red";
    std::copy(fc->values.begin(), fc->values.end(), dense.params->host());

    // Drops the outputs left by the dummy pass, so that the file holds little more than the
    // parameters.
    net.clean();
    // Written next to the target and renamed at the end, so a failed write leaves an existing
    // network file as it was.
    const auto temporary = output.string() + ".tmp";
    try {
        std::error_code ignored;
        // A failure here is not reported by itself: opening the temporary file then fails and
        // gives the error.
        std::filesystem::create_directories(output.parent_path(), ignored);
        serialize(temporary) << net;
    } catch (const std::exception& e) {
        return std::string("no se pudo escribir ") + temporary + ": " + e.what();
    }
    std::error_code ec;
    std::filesystem::rename(temporary, output, ec);
    if (ec) return "no se pudo escribir " + output.string() + ": " + ec.message();
    return {};
}

}  // namespace ojovela::linux_platform
