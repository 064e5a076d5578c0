#!/usr/bin/python3
"""Draws the example layer shipped in this folder: bright shapes on transparency."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt
from matplotlib.patches import Circle, Wedge

fig = plt.figure(figsize=(4.8, 2.7), dpi=100)
fig.patch.set_alpha(0.0)
ax = fig.add_axes([0, 0, 1, 1])
ax.set_xlim(0, 480)
ax.set_ylim(0, 270)
ax.axis("off")
ax.add_patch(Circle((240, 150), 34, color="#ffd35a"))
for i in range(12):
    ax.add_patch(Wedge((240, 150), 62, i * 30 + 5, i * 30 + 20, width=14, color="#ff8c3a"))
ax.text(240, 46, "SOLVANE", ha="center", va="center", fontsize=34, fontweight="bold",
        color="#7fd0ff", family="DejaVu Sans")
fig.savefig("lights.png", transparent=True)
