// Matrix and bounds utilities: reading a PDF Matrix array, transforming
// points and rectangles, splitting a matrix into translation, scales,
// rotation and skew, and bringing two rectangles that live under different
// matrices into one space.
#pragma once

#include "Element/TPdfElement.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Point2D.h"
#include "utils/geom/Rect2D.h"

namespace UPdfMatrixUtils {

// Reads the six numbers of a Matrix array into outValues (a b c d tx ty).
// Not an array: "Invalid paramaters"; an item missing or not a number:
// "Invalid Matrix parameter" (code 'parm'; items before it are stored).
double* MatrixFromArray(double outValues[6], const StPdfElement& inElement);
tsu::Matrix2D& InitIdentity(tsu::Matrix2D& ioMatrix);
void SetMatrix(tsu::Matrix2D& outMatrix, double inA, double inB, double inC, double inD,
               double inTx, double inTy);
void TransformXY(const tsu::Matrix2D& inMatrix, double& ioX, double& ioY);
void TransformPoint(const tsu::Matrix2D& inMatrix, Point2D& ioPoint);
// The box of the four mapped corners.
void TransformRect(const tsu::Matrix2D& inMatrix, Rect2D& ioRect);
void Decompose(const tsu::Matrix2D& inMatrix, Point2D& outTranslation, double& outScaleX,
               double& outScaleY, double& outRotation, double& outSkew);
// Brings ioStored (under ioStoredMatrix) and ioNew (under inNewMatrix) into
// one space; afterwards ioStoredMatrix is the matrix of both.
void MergeClipBounds(tsu::Matrix2D& ioStoredMatrix, const tsu::Matrix2D& inNewMatrix,
                     Rect2D& ioStored, Rect2D& ioNew);

} // namespace UPdfMatrixUtils
