-- | Haskell port: foldl' (+) 0 over the list of shuffled values.
import Data.List (foldl')
import PortWorkload

main :: IO ()
main = seedArgument >>= printLine . foldl' (+) 0 . shuffledValues
