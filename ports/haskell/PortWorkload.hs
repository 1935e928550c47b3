{-# LANGUAGE FlexibleContexts #-}
-- | The probe workload for the Haskell ports: the shuffled values and the report line.
module PortWorkload (shuffledValues, seedArgument, printLine) where

import Control.Monad (foldM_)
import Data.Array.ST (newListArray, readArray, writeArray, runSTUArray)
import Data.Array.Unboxed (UArray, listArray, (!), elems)
import Data.Bits (shiftL, shiftR, xor)
import Data.Int (Int32)
import Data.Word (Word32)
import GHC.Float (castDoubleToWord64)
import System.Environment (getArgs)
import System.Exit (exitWith, ExitCode (ExitFailure))
import System.IO (hPutStrLn, stderr)
import Text.Printf (printf)
import Text.Read (readMaybe)

n :: Int
n = 10000 -- entries in the table

initialState, seedMultiplier :: Word32
initialState = 0x92D68CA2 -- generator state at start; also mixed into every seed
seedMultiplier = 0x9E3779B1 -- spreads a seed over 32 bits before mixing

-- | The xorshift (13, 17, 5) successor of a state.
xorshift32 :: Word32 -> Word32
xorshift32 s0 = s3
  where
    s1 = s0 `xor` (s0 `shiftL` 13)
    s2 = s1 `xor` (s1 `shiftR` 17)
    s3 = s2 `xor` (s2 `shiftL` 5)

-- | The values in the seed's visiting order.
shuffledValues :: Word32 -> [Double]
shuffledValues seed = [values ! i | i <- elems order]
  where
    draws = take n (tail (iterate xorshift32 initialState))
    value s = fromIntegral (fromIntegral (s `mod` 2000001) - 1000000 :: Int32) / 1000000.0
    values = listArray (0, n - 1) (map value draws) :: UArray Int Double
    order = runSTUArray $ do
      a <- newListArray (0, n - 1) [0 .. n - 1]
      let step st m = do
            let st' = xorshift32 st
                j = fromIntegral (st' `mod` fromIntegral m)
            x <- readArray a (m - 1)
            y <- readArray a j
            writeArray a (m - 1) y
            writeArray a j x
            return st'
      foldM_ step ((seed * seedMultiplier) `xor` initialState) [n, n - 1 .. 2]
      return a

-- | The seed in the first argument wrapped into 32 bits (0 when it is no integer); exits 2 when missing.
seedArgument :: IO Word32
seedArgument = do
  args <- getArgs
  case args of
    [] -> hPutStrLn stderr "usage: port SEED" >> exitWith (ExitFailure 2)
    (a : _) -> return (maybe 0 fromInteger (readMaybe (dropWhile (== '+') (trim a)) :: Maybe Integer))
  where trim = reverse . dropWhile (== ' ') . reverse . dropWhile (== ' ')

-- | Prints the total's bit pattern as 16 lower-case hexadecimal digits.
printLine :: Double -> IO ()
printLine total = printf "%016x\n" (castDoubleToWord64 total)
