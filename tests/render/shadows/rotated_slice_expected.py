#!/usr/bin/env python3
"""Expected values of one per-object shadow slice under a rotated light, worked out from the definitions
(rotation from Euler angles, the light view centred on the casters' box, the padded orthographic
projection, the receiver volume and the atlas matrix) without the code under test. Its output is pasted
into SliceMathTest.cpp (ARotatedLightWithPaddingAndExtensionGivesTheWorkedOutSlice)."""
import math

EULER = (37.0, -71.0, 13.0)       # degrees: z about z, then x about x, then y about y (fixed axes)
CENTER = (3.0, -2.0, 5.0)         # the casters' world box
SIZE = (1.0, 2.0, 3.0)
PADDING = 0.05
EXTEND = 2.0


def rot(axis, deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    if axis == 'x':
        return [[1, 0, 0], [0, c, -s], [0, s, c]]
    if axis == 'y':
        return [[c, 0, s], [0, 1, 0], [-s, 0, c]]
    return [[c, -s, 0], [s, c, 0], [0, 0, 1]]


def mul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(len(b))) for j in range(len(b[0]))] for i in range(len(a))]


def apply(m, v):
    return [sum(m[i][j] * v[j] for j in range(3)) for i in range(3)]


R = mul(rot('y', EULER[1]), mul(rot('x', EULER[0]), rot('z', EULER[2])))
RT = [[R[j][i] for j in range(3)] for i in range(3)]
half = [s / 2 for s in SIZE]

# The box in the light space centred on the world box: symmetric, so centred at 0.
ext = [sum(abs(RT[i][j]) * half[j] for j in range(3)) for i in range(3)]
forward = [R[i][2] for i in range(3)]
near = [CENTER[i] - ext[2] * forward[i] for i in range(3)]


def view(p):  # world to the slice's light view (origin on the near face)
    return apply(RT, [p[i] - near[i] for i in range(3)])


ex, ey, ez = ext[0] + PADDING, ext[1] + PADDING, ext[2]


def atlas_uvz(p):
    v = view(p)
    cx, cy = v[0] / ex, v[1] / ey        # clip x, y (w = 1)
    cz = v[2] / ez - 1                   # third column negated: depth 0 -> -1, 2ez -> 1
    depth = (1 - cz) * 0.5               # both depth forms give 1 at the near face and 0 at the far face
    return [(cx + 1) * 0.5, (cy + 1) * 0.5, depth]


def frustum(local):  # unit receiver cube to world
    scale = [2 * ext[0], 2 * ext[1], 2 * ext[2] + EXTEND]
    return [near[i] + sum(R[i][j] * local[j] * scale[j] for j in range(3)) for i in range(3)]


def fmt(v):
    return '{' + ', '.join('%.6ff' % x for x in v) + '}'


corner = [CENTER[i] + half[i] for i in range(3)]
print('extents', fmt(ext))
print('nearPlaneCenterWS', fmt(near))
print('proj m00 m11 m22 m23', fmt([1 / ex, 1 / ey, 1 / ez, -1.0]))
print('frustum(-0.5,-0.5,0)', fmt(frustum([-0.5, -0.5, 0])))
print('frustum(0.5,0.5,1)', fmt(frustum([0.5, 0.5, 1])))
print('uv(center)', fmt(atlas_uvz(CENTER)))
print('uv(max corner)', fmt(atlas_uvz(corner)))
