// The Python module velmend: NumPy arrays and files through libvelmend's C
// interface, so that Python gives the very pixels the library and velmend-fill give.

#include <velmend/velmend.h>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <ctime>
#include <optional>
#include <string>

namespace py = pybind11;

namespace {

// Raised when the progress callback asked to stop.
PyObject *cancelledError = nullptr;

// Carries the Python callback through the C interface's user pointer and brings back whether it
// raised. It lives on the caller's stack for the length of the fill.
struct Progress
{
    py::object callback;
    bool raised = false; // the callback raised; its exception is pending
};

// Returns 1 to go on and 0 to stop. A callback that returns nothing answers None, which counts as
// going on.
int reportProgress(int percent, void *user)
{
    auto *progress = static_cast<Progress *>(user);
    try {
        const py::object answer = progress->callback(percent);
        return answer.is_none() || answer.cast<bool>() ? 1 : 0;
    } catch (py::error_already_set &error) {
        // Puts the exception back as Python's pending error instead of throwing through the C
        // library; the 0 asks the library to stop, and check() throws the error once the call has
        // returned.
        error.restore();
        progress->raised = true;
        return 0;
    }
}

// The match is exact and case-sensitive, so "Exact" raises ValueError.
velmend_method methodNamed(const std::string &name)
{
    if (name == "exact")
        return VELMEND_METHOD_EXACT;
    if (name == "multiscale")
        return VELMEND_METHOD_MULTISCALE;
    throw py::value_error("method must be \"exact\" or \"multiscale\", not \"" + name + "\"");
}

// None gives an empty optional, which the callers pass on as a null pointer. Size is checked here,
// but x and y are not compared with the image, whose dimensions this function does not know.
std::optional<velmend_rect> rectFrom(const py::object &source)
{
    if (source.is_none())
        return std::nullopt;
    const auto values = source.cast<py::tuple>();
    if (values.size() != 4)
        throw py::value_error("source must be (x, y, width, height)");
    velmend_rect rect{values[0].cast<int32_t>(), values[1].cast<int32_t>(), values[2].cast<int32_t>(),
                      values[3].cast<int32_t>()};
    if (rect.width < 1 || rect.height < 1)
        throw py::value_error("source's width and height must be at least 1");
    return rect;
}

// The time is in whole seconds, so two calls without a seed within the same second use the same
// one.
uint32_t seedFrom(const py::object &seed)
{
    return seed.is_none() ? uint32_t(std::time(nullptr)) : seed.cast<uint32_t>();
}

// Turns a status into the return or the exception Python callers expect.
void check(velmend_status status, const Progress &progress)
{
    // Comes before the status, because a raising callback also stops the fill; the caller then
    // sees the callback's own exception and not velmend.Cancelled. The constructor takes over the
    // pending error.
    if (progress.raised)
        throw py::error_already_set();
    switch (status) {
    case VELMEND_OK:
    // An empty mask is no error: fill() returns its plain copy.
    case VELMEND_NOTHING_TO_FILL:
        return;
    case VELMEND_CANCELLED:
        PyErr_SetString(cancelledError, "the progress callback cancelled the fill");
        throw py::error_already_set();
    case VELMEND_ERROR_OUT_OF_MEMORY:
        // pybind11 turns this into MemoryError, and the runtime_error below into RuntimeError.
        throw std::bad_alloc();
    case VELMEND_ERROR_INVALID_ARGUMENT:
        throw py::value_error(velmend_last_error());
    case VELMEND_ERROR_FILE:
        PyErr_SetString(PyExc_OSError, velmend_last_error());
        throw py::error_already_set();
    default:
        throw std::runtime_error(velmend_last_error());
    }
}

py::array fill(const py::array &image, const py::array &mask, const py::object &source, const py::object &seed,
               const std::string &method, const py::object &progress)
{
    // Compares dtype objects by identity, so a uint16 array in the other byte order is refused
    // instead of being read with swapped bytes.
    const bool deep = py::dtype::of<uint16_t>().is(image.dtype());
    if (!deep && !py::dtype::of<uint8_t>().is(image.dtype()))
        throw py::value_error("image must be of dtype uint8 or uint16");
    // Other dimension counts give 0, which the next check refuses. H x W x 1 is accepted as grey,
    // and the result keeps that shape.
    const int channels = image.ndim() == 2 ? 1 : image.ndim() == 3 ? int(image.shape(2)) : 0;
    if (channels != 1 && channels != 3 && channels != 4)
        throw py::value_error("image must be H x W (grey), H x W x 3 (RGB) or H x W x 4 (RGBA)");
    const py::ssize_t height = image.shape(0), width = image.shape(1);
    if (mask.ndim() != 2 || mask.shape(0) != height || mask.shape(1) != width)
        throw py::value_error("mask must be H x W, the image's height and width");
    if (!py::dtype::of<bool>().is(mask.dtype()) && !py::dtype::of<uint8_t>().is(mask.dtype()))
        throw py::value_error("mask must be of dtype bool or uint8");

    // A new array of the image's shape and type, filled in place; the caller's stays.
    py::array result = py::array(image.dtype(), std::vector<py::ssize_t>(image.shape(), image.shape() + image.ndim()));
    // NumPy does the copy, so sliced or transposed input works too. The new array is in C order,
    // so its first stride is the row length in bytes: 600 for 100 RGB pixels of uint16.
    result.attr("__setitem__")(py::ellipsis(), image);
    // Gives contiguous bytes with a row stride equal to the width, whatever the mask's own
    // strides; True becomes 1.
    const py::array_t<uint8_t, py::array::c_style | py::array::forcecast> maskBytes(mask);
    // Indexed by depth, then channel count: uint16 with 3 channels picks VELMEND_RGB16. Columns 0
    // and 2 are placeholders that the channel check keeps out of reach.
    static const velmend_pixel_format formats[2][5] = {
        {VELMEND_GREY8, VELMEND_GREY8, VELMEND_GREY8, VELMEND_RGB8, VELMEND_RGBA8},
        {VELMEND_GREY16, VELMEND_GREY16, VELMEND_GREY16, VELMEND_RGB16, VELMEND_RGBA16}};
    const std::optional<velmend_rect> rect = rectFrom(source);
    Progress watcher{progress};
    // The seed and method are converted while the arguments are evaluated, so a bad value raises
    // before the library touches a pixel.
    const velmend_status status = velmend_fill(
        result.mutable_data(), int32_t(width), int32_t(height), size_t(result.strides(0)), formats[deep][channels],
        maskBytes.data(), size_t(width), rect ? &*rect : nullptr, seedFrom(seed), methodNamed(method),
        progress.is_none() ? nullptr : reportProgress, &watcher);
    // Throws for a cancelled or failed fill, so a partly filled array does not reach the caller.
    check(status, watcher);
    return result;
}

void fillFile(const std::string &input, const std::string &mask, const std::string &output, const py::object &source,
              const py::object &seed, const std::string &method)
{
    const std::optional<velmend_rect> rect = rectFrom(source);
    // Source and method are checked before the library is asked to open a file.
    const velmend_method chosen = methodNamed(method);
    // Stays without a callback, as no progress function is passed; check() needs it just for its
    // raised flag, which remains false.
    Progress none;
    check(velmend_fill_file(input.c_str(), mask.c_str(), output.c_str(), rect ? &*rect : nullptr, seedFrom(seed),
                            chosen, nullptr, nullptr),
          none);
}

} // namespace

PYBIND11_MODULE(velmend, module)
{
    module.doc() = "Velmend: fills the masked pixels of a photo from the pixels around them, with the same "
                   "result for the same inputs as the Velmend editor and velmend-fill.";
    module.attr("__version__") = velmend_version();
    // Created at import, before any fill can be cancelled. The global keeps its own reference for
    // the life of the process, and the module attribute takes another.
    cancelledError = PyErr_NewException("velmend.Cancelled", PyExc_Exception, nullptr);
    module.attr("Cancelled") = py::handle(cancelledError);
    // Arguments after mask must be named, so a rectangle or seed cannot be passed by position.
    module.def("fill", &fill, py::arg("image"), py::arg("mask"), py::kw_only(), py::arg("source") = py::none(),
               py::arg("seed") = py::none(), py::arg("method") = "exact", py::arg("progress") = py::none(),
               R"(Returns a filled copy of image.

image: a NumPy array of dtype uint8 or uint16, H x W (grey), H x W x 3 (RGB) or
H x W x 4 (RGBA, straight alpha). mask: H x W, bool or uint8; True or non-zero
marks a pixel to fill. source: (x, y, width, height) where replacement pixels
come from, or None for the rectangle the editor derives around the mask.
seed: the same seed gives the same pixels (None: the time in seconds).
method: "exact" or "multiscale". progress: None, or called with the percent
done; returning False cancels, and fill raises velmend.Cancelled.

Raises ValueError, with the reason, for arrays or arguments it cannot use.
With nothing to fill, the copy equals image.)");
    module.def("fill_file", &fillFile, py::arg("input"), py::arg("mask"), py::arg("output"), py::kw_only(),
               py::arg("source") = py::none(), py::arg("seed") = py::none(), py::arg("method") = "exact",
               R"(Does what velmend-fill INPUT MASK OUTPUT does for one photo.

Reads the photo at input and the mask image at mask (masked where a pixel's
alpha and brightest channel are both at least 128), fills, and writes output
keeping the photo's metadata, profile and depth (and a JPEG's untouched
blocks). source, seed and method as for fill. Raises OSError when a file
cannot be read or written, ValueError for arguments it cannot use.)");
}
