"""The Python module against velmend-fill: the same pixels and files for the same
image, mask, source and seed; its errors; and its documentation."""

import os
import subprocess
import tempfile
import unittest

import numpy as np

import velmend

TOOL = os.environ["VELMEND_FILL_TOOL"]


def write_pnm(path, array):
    """An 8-bit PGM (H x W) or PPM (H x W x 3), which every reader takes."""
    magic = b"P5" if array.ndim == 2 else b"P6"
    with open(path, "wb") as out:
        out.write(b"%s\n%d %d\n255\n" % (magic, array.shape[1], array.shape[0]))
        out.write(np.ascontiguousarray(array, dtype=np.uint8).tobytes())


def read_pnm(path):
    with open(path, "rb") as data:
        magic = data.readline().strip()
        width, height = (int(v) for v in data.readline().split())
        assert data.readline().strip() == b"255"
        pixels = np.frombuffer(data.read(), dtype=np.uint8)
    return pixels.reshape((height, width, 3) if magic == b"P6" else (height, width))


def scene(channels):
    """Stripes, a gradient and noise: every choice of the fill shows."""
    random = np.random.RandomState(3)
    y, x = np.mgrid[0:90, 0:120]
    base = (x * 2 + (y // 6) * 40 + random.randint(0, 30, (90, 120))) % 256
    if channels == 1:
        return base.astype(np.uint8)
    return np.dstack([base, (base * 3) % 256, 255 - base]).astype(np.uint8)


def disc(radius=10):
    y, x = np.mgrid[0:90, 0:120]
    return (x - 60) ** 2 + (y - 45) ** 2 <= radius * radius


class TestVelmend(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def tool(self, *arguments):
        subprocess.run([TOOL, "--quiet", *arguments], check=True)

    def test_same_pixels_and_files_as_the_tool(self):
        for channels, method, source in [(3, "exact", None), (1, "exact", None), (3, "multiscale", None),
                                         (3, "exact", (0, 0, 120, 40))]:
            with self.subTest(channels=channels, method=method, source=source):
                image, mask = scene(channels), disc()
                suffix = ".ppm" if channels == 3 else ".pgm"
                write_pnm(self.path("in" + suffix), image)
                write_pnm(self.path("mask.pgm"), mask.astype(np.uint8) * 255)
                extra = ["--source", ",".join(map(str, source))] if source else []
                self.tool("--seed", "5", "--method", method, *extra, self.path("in" + suffix),
                          self.path("mask.pgm"), self.path("tool" + suffix))
                filled = velmend.fill(image, mask, seed=5, method=method, source=source)
                self.assertEqual(filled.dtype, image.dtype)
                self.assertEqual(filled.shape, image.shape)
                np.testing.assert_array_equal(filled, read_pnm(self.path("tool" + suffix)).reshape(image.shape))
                self.assertTrue((filled[mask] != image[mask]).any())
                np.testing.assert_array_equal(filled[~mask], image[~mask])
                # A uint8 mask of any non-zero value is the same mask.
                np.testing.assert_array_equal(velmend.fill(image, mask.astype(np.uint8) * 7, seed=5, method=method,
                                                           source=source), filled)

                velmend.fill_file(self.path("in" + suffix), self.path("mask.pgm"), self.path("module" + suffix),
                                  seed=5, method=method, source=source)
                with open(self.path("tool" + suffix), "rb") as a, open(self.path("module" + suffix), "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_sixteen_bits_and_alpha_keep_their_type(self):
        image = (scene(3).astype(np.uint16) * 257)
        rgba = np.dstack([image, np.full(image.shape[:2], 65535, np.uint16)])
        filled = velmend.fill(rgba, disc(), seed=2)
        self.assertEqual(filled.dtype, np.uint16)
        self.assertEqual(filled.shape, rgba.shape)
        np.testing.assert_array_equal(filled[~disc()], rgba[~disc()])
        self.assertTrue((filled[disc()] != rgba[disc()]).any())

    def test_errors(self):
        image, mask = scene(3), disc()
        for name, call, reason in [
            ("float image", lambda: velmend.fill(image.astype(np.float32), mask), "dtype"),
            ("two channels", lambda: velmend.fill(image[:, :, :2], mask), "H x W"),
            ("mask of another size", lambda: velmend.fill(image, mask[:, :100]), "mask"),
            ("mask of floats", lambda: velmend.fill(image, mask.astype(np.float64)), "mask"),
            ("unknown method", lambda: velmend.fill(image, mask, method="best"), "method"),
            ("three numbers", lambda: velmend.fill(image, mask, source=(1, 2, 3)), "source"),
            ("empty source", lambda: velmend.fill(image, mask, source=(1, 2, 0, 3)), "source"),
        ]:
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, reason):
                    call()
        with self.assertRaises(OSError):
            velmend.fill_file(self.path("none.png"), self.path("none.png"), self.path("out.png"))
        self.assertFalse(os.path.exists(self.path("out.png")))

    def test_nothing_to_fill_and_cancel(self):
        image = scene(3)
        np.testing.assert_array_equal(velmend.fill(image, np.zeros((90, 120), bool)), image)
        seen = []

        def stop_early(percent):
            seen.append(percent)
            return percent < 10

        with self.assertRaises(velmend.Cancelled):
            velmend.fill(image, disc(30), seed=1, progress=stop_early)
        self.assertTrue(seen and seen[-1] >= 10)
        done = []
        velmend.fill(image, disc(), seed=1, progress=done.append)
        self.assertEqual(done[0], 0)
        self.assertEqual(done, sorted(done))

    def test_help_documents_both_calls(self):
        self.assertIn("Returns a filled copy of image", velmend.fill.__doc__)
        self.assertIn("velmend-fill INPUT MASK OUTPUT", velmend.fill_file.__doc__)
        self.assertTrue(velmend.__version__)


if __name__ == "__main__":
    unittest.main()
